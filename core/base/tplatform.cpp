// The application facade every subsystem reaches without being handed it; for now its clock.
#include "core/base/tplatform.h"

#include <utility>

#include "platform/os/ptime.h"

namespace {

uint32_t gTimerOrigin = 0;

TPlatform::TTimeSource& TimeSource()
{
  static TPlatform::TTimeSource source;
  return source;
}

} // namespace

uint32_t TPlatform::GetTimer()
{
  const TTimeSource& source = TimeSource();
  if (source)
    return source();
  return plat::TimeMs() - gTimerOrigin;
}

void TPlatform::StartTimer()
{
  gTimerOrigin = plat::TimeMs();
}

void TPlatform::SetTimeSource(TTimeSource source)
{
  TimeSource() = std::move(source);
}
