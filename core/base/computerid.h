// The machine identifier: 16 printable characters derived from the first network adapter's address.
#pragma once

#include <cstdint>

#include "core/base/tstring.h"

// From the first adapter's hardware address, or from a fresh GUID when the machine has none
// (then the identifier changes from run to run).
TString ComputeComputerId();

// The identifier of 8 address bytes (a 6-byte hardware address followed by two zero bytes).
TString ComputerIdFromAddress(const uint8_t address[8]);
