// The platform's script functions, and the movie host on a system without a movie player.
#include <gtest/gtest.h>

#include <string>

#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/script/lua/lua.h"
#include "core/script/tscript.h"
#include "win32/platform/platformbindings.h"
#include "win32/platform/tflashhost.h"

namespace {

// The text is copied before the pop, since Lua may collect the string once it has left the stack.
// Numbers come back as text, so a timer value of 4321 reads "4321".
std::string Global(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
  const char* text = lua_tostring(L, -1);
  std::string value = text ? text : "(nil)";
  lua_pop(L, 1);
  return value;
}

TEST(PlatformScriptFunctions, ReadSettingsAndTheClock) {
  TPlatform::SetTimeSource([] { return 4321u; });
  SetConfig("mg_test_key", "value");
  // A value other than "1" shows that IsEnabled accepts 12 as on.
  SetConfig("mg_test_on", "12");
  {
    TScript script;
    RegisterPlatformScriptFunctions(script.GetState());
    // Booleans are turned into words inside the script, because lua_tostring in Global would give
    // null for them.
    script.DoLuaString(
        "a = GetConfig('mg_test_key', 'd') b = GetConfig('mg_missing', 'd') "
        "c = IsEnabled('mg_test_on') and 'yes' or 'no' e = IsEnabled('mg_missing') and 'yes' or 'no' "
        "t = GetTimer() s = StringToClipboard('x') and 'copied' or 'refused'");
    lua_State* L = script.GetState();
    EXPECT_EQ(Global(L, "a"), "value");
    EXPECT_EQ(Global(L, "b"), "d");
    EXPECT_EQ(Global(L, "c"), "yes");
    EXPECT_EQ(Global(L, "e"), "no");
    EXPECT_EQ(Global(L, "t"), "4321");
    EXPECT_EQ(Global(L, "s"), "refused");  // no platform object
  }
  // The time source and settings outlive the test, so they are put back for the tests that follow.
  TPlatform::SetTimeSource(nullptr);
  SetConfig("mg_test_key", "");
  SetConfig("mg_test_on", "");
}

TEST(MovieHost, NoPlayerMeansNoMovie) {
  TFlashHost host("intro.swf");
  EXPECT_FALSE(host.Play(false, true, true));
  EXPECT_FALSE(host.LoadMovie(false, false));
  EXPECT_FALSE(host.IsPlaying());
  EXPECT_EQ(host.GetFlashVersion(), 0);
  // Stop must be harmless when no movie ever started, and again when repeated.
  host.Stop();
  host.Stop();
  SetConfig("dxbroken", "1");
  EXPECT_FALSE(host.Play(false, false, false));
  SetConfig("dxbroken", "");
}

}  // namespace

namespace {

TEST(PlatformTimer, HostBreaksAreLeftOut) {
  TPlatform::StartTimer();
  const uint32_t before = TPlatform::GetTimer();
  TPlatform::SetPausedTimeSource([] { return 1000u; });
  const uint32_t during = TPlatform::GetTimer();
  TPlatform::SetPausedTimeSource(nullptr);
  // 1000 ms fewer, wrapping below the origin; the clock moved on by a little meanwhile.
  const uint32_t gap = before - during;
  EXPECT_LE(gap, 1000u);
  EXPECT_GE(gap, 900u);
}

}  // namespace
