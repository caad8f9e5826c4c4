// ShellText: the string table's text of a label, for every part of the shell.
#pragma once

#include "core/base/tstring.h"

// The label's text with its parameters, TStringTable::kMissing for a label the table lacks. With
// no table at all (a test that loads none) the label itself, so that what was asked for shows.
TString ShellText(const TString& label, const TString& p1 = TString(), const TString& p2 = TString());
