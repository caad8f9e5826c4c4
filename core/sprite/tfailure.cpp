// The failure reporter's log lines and its one static instance.
#include "core/sprite/tfailure.h"

#include "core/base/debuglog.h"

namespace {
TFailure g_reporter;
}  // namespace

TFailure* const gFailure = &g_reporter;

void TFailure::ReportFailure(const char* text, int line, const char* file)
{
  DebugLog("%s(%d): %s", file ? file : "", line, text ? text : "");
}

void TFailure::ReportMessage(const char* text)
{
  DebugLog("%s", text ? text : "");
}
