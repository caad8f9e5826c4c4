// The hardware address that identifies the machine.
#pragma once

#include <array>
#include <cstdint>

namespace plat {

using HardwareAddress = std::array<uint8_t, 6>;

// The 6-byte hardware address of the first network interface, by name order, that is not a
// loopback interface. False, and all zero bytes, when there is none.
bool FirstAdapterAddress(HardwareAddress& out);

} // namespace plat
