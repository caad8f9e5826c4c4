// The window script host, its functions and the screen prelude: windows built from descriptions, modal
// dialogs, message waits on a fake clock, closures inside a waiting script, scope rules, and the mends.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/ttask.h"
#include "core/script/scriptbind.h"
#include "core/ui/timage.h"
#include "core/ui/tlayeredwindow.h"
#include "core/ui/tluamessagewrapper.h"
#include "core/ui/twindowscript.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

class ScriptTest : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    // The test asset tree: scripts and images are named from here as "assets/...".
    char* cwd = getcwd(nullptr, 0);
    previous_ = cwd;
    free(cwd);
    ASSERT_EQ(chdir(MG_TEST_DATA_DIR), 0);
    ClearAssetPaths();
    ScanAssetFolder("assets", "");
    manager->AttachScript(std::make_unique<TWindowScript>());
    ws = manager->GetWindowScript();
    L = ws->GetState();
  }
  void TearDown() override
  {
    ws = nullptr;
    UiTest::TearDown();
    ClearAssetPaths();
    EXPECT_EQ(chdir(previous_.c_str()), 0);
  }

  // Starts text as the screen coroutine (it runs to its first wait).
  void Start(const std::string& body) { ws->DoLuaString(("return function() " + body + " end").c_str(), -1, 1); }
  // Plain script text on the state, outside the coroutine when it is not waiting.
  void Do(const std::string& text) { ws->DoLuaString(text.c_str()); }
  std::string Global(const char* name) { return uitest::Global(L, name); }
  // One pass of the event loop: a tick of the manager and a pass of the application tasks.
  void Tick(uint32_t ms = 1)
  {
    now += ms;
    TPlatform::GetTaskList().Run(0);
    Send(TPlatformEvent::kTick);
  }

  std::string previous_;
  TWindowScript* ws = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptTest, PreludeConstantsAndHelpers)
{
  Do("c = Color(255, 0, 0) s = c[1]..','..c[2]..','..c[3]..','..c[4] x = 5 ^ 3");
  EXPECT_EQ(Global("s"), "1,0,0,1");
  EXPECT_EQ(Global("x"), "6");  // ^ is exclusive-or in this dialect
  EXPECT_EQ(Global("kSliderPageDown"), "12");
  EXPECT_EQ(Global("kToggleButtonAlignment"), "5");
  Do("gCurrentDefaultStyle = { parent = { font = 'deep' } } t = GetTag({ font = false }, 'font')");
  EXPECT_EQ(Global("t"), "deep");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitCreated);
}

TEST_F(ScriptTest, NestedCreatorsBuildTheTree)
{
  Do("MakeDialog { Window { name = 'outer', x = 10, y = 20, w = 400, h = 300,"
     "  Bitmap { name = 'pic', image = 'assets/images/tile.png', scale = 2, x = kMax - 40, y = kCenter },"
     "  SetStyle { h = 7 },"
     "  Window { name = 'inner', w = kMax - 100,"
     "    Window { name = 'leaf', x = 1, y = 2, w = 3 }, FitToChildren() },"
     "  Window { name = 'styled', w = 5 } } }"
     " after = gCurrentDefaultStyle.h");
  TWindow* outer = screen->FindChild("outer", 1);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->GetRect(), TRect(10, 20, 410, 320));
  auto* pic = static_cast<TImage*>(outer->FindChild("pic", 1));
  ASSERT_NE(pic, nullptr);
  ASSERT_TRUE(pic->IsKindOf(&TImage::ClassId));
  EXPECT_TRUE(pic->GetTexture());
  EXPECT_EQ(testsupport::RectText(pic->GetRect()), "360,142,392,158");
  TWindow* inner = outer->FindChild("inner", 1);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetWidth(), 300);  // kMax - 100 of 400
  EXPECT_EQ(inner->GetHeight(), 9);   // h = 7 from the style, fitted to the leaf's bottom
  EXPECT_EQ(inner->FindChild("leaf", 1)->GetRect(), TRect(1, 2, 4, 9));
  EXPECT_EQ(outer->FindChild("styled", 1)->GetHeight(), 7);
  // The style change ended with the window that made it; children are in creation order, oldest last.
  EXPECT_EQ(Global("after"), "nil");
  std::vector<std::string> order;
  for (TWindow* c : outer->GetChildren()) order.push_back(c->GetName().CStr());
  EXPECT_EQ(order, (std::vector<std::string>{"styled", "inner", "pic"}));
  EXPECT_EQ(ws->GetBuildStack().size(), 1u);  // back to the screen
  EXPECT_EQ(Global("gDialogWidth"), "5");
  // An unknown type creates nothing; its children go to the window being built.
  Do("DoWindow { typename = 'Nothing', Window { name = 'orphan' } }");
  EXPECT_NE(screen->FindChild("orphan", 1), nullptr);
}

TEST_F(ScriptTest, ADialogOfImageWindowsFromTheAssetTreeReturnsItsValue)
{
  TDebugLogCapture capture;
  struct Dump {
    TDebugLogCapture& c;
    ~Dump()
    {
      if (::testing::Test::HasFailure())
        for (const auto& l : c.Lines()) std::cout << "log: " << l << std::endl;
    }
  } dump{capture};
  Start("gResult = DoModal('dialogs/imagedialog.lua')");
  TModalWindow* dialog = manager->GetTopModal();
  ASSERT_NE(dialog, screen);
  EXPECT_EQ(dialog->GetName(), TString("dialogs/imagedialog.lua"));
  TWindow* panel = dialog->FindChild("panel", 1);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetRect(), TRect(362, 324, 662, 444));
  EXPECT_EQ(panel->FindChild("right", 1)->GetRect(), TRect(210, 10, 290, 30));
  EXPECT_EQ(panel->FindChild("row", 1)->GetWidth(), 280);
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  // Ticks without a message leave it waiting.
  for (int i = 0; i < 3; ++i) Tick(16);
  EXPECT_EQ(Global("gResult"), "nil");
  // A message on the way is seen and passed over by the wait for the close.
  manager->PostMessage(std::make_unique<TMessage>(kButtonPress, "other"));
  Tick();
  Do("gLastName = gLastMessage.name");
  EXPECT_EQ(Global("gLastName"), "other");
  EXPECT_EQ(Global("gResult"), "nil");
  // The "ok" command arrives as a button hands its command over; the dialog closes and the
  // script returns its value.
  lua_pushliteral(L, "OnOk");
  lua_gettable(L, LUA_GLOBALSINDEX);
  ws->QueueMessage(std::make_unique<TMessage>(kCommandOnly, "LuaAction:ok"), std::make_unique<TLuaFunction>(L));
  Tick();
  Tick();
  EXPECT_EQ(manager->GetTopModal(), screen);
  EXPECT_EQ(Global("gResult"), "pressed ok");
  EXPECT_EQ(Global("gReturnValue"), "nil");
  EXPECT_FALSE(ws->IsSuspended());
}

TEST_F(ScriptTest, WaitForMessageTimesOutOnTheFakeClock)
{
  Start("gFirst = WaitForMessage(100) gTimedOut = true m = WaitForMessage() gName = m.name");
  EXPECT_EQ(Global("gTimedOut"), "nil");
  Tick(50);
  EXPECT_EQ(Global("gTimedOut"), "nil");
  Tick(60);
  EXPECT_EQ(Global("gTimedOut"), "true");
  EXPECT_EQ(Global("gFirst"), "nil");
  // Now without limit: no tick wakes it, a message does.
  for (int i = 0; i < 5; ++i) Tick(1000);
  EXPECT_EQ(Global("gName"), "nil");
  manager->PostMessage(std::make_unique<TMessage>(kGeneric, "hello"));
  Tick();
  EXPECT_EQ(Global("gName"), "hello");
}

TEST_F(ScriptTest, WaitingLeavesTheStackAsItWas)
{
  Start("gCount = 0 while true do if WaitForMessage(5) then gCount = gCount + 1 end end");
  const int top = lua_gettop(L);
  for (int i = 0; i < 50; ++i) {
    Tick(5);
    if (i % 2) manager->PostMessage(std::make_unique<TMessage>(kGeneric, "m"));
  }
  EXPECT_EQ(Global("gCount"), "24");  // the last one is posted after the last tick
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptTest, MessagesQueuedWhileRunningComeNewestFirst)
{
  Do("gSeen = ''");
  ws->QueueMessage(std::make_unique<TMessage>(kGeneric, "a"), nullptr);
  ws->QueueMessage(std::make_unique<TMessage>(kGeneric, "b"), nullptr);
  Start("for i = 1, 2 do gSeen = gSeen .. WaitForMessage().name end");
  EXPECT_EQ(Global("gSeen"), "ba");
}

TEST_F(ScriptTest, ClosuresRunInsideTheWaitingScript)
{
  Start("while true do WaitForMessage() end");
  ASSERT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  // A call from native code while the script waits runs inside it.
  ws->DoLuaString("gInside = (gInside or 0) + 1");
  EXPECT_EQ(Global("gInside"), "1");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  lua_pushliteral(L, "GetWindowDepth");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushnumber(L, 0);  // one ignored argument
  EXPECT_EQ(ws->RunFunction(1, 1), 0);
  // A command arriving with a message is run by the waiting script.
  Do("gCommandRan = false");
  lua_pushliteral(L, "return function() gCommandRan = true end");
  ws->DoLuaString("gCmd = function() gCommandRan = true end");
  lua_settop(L, 0);
  lua_pushliteral(L, "gCmd");
  lua_gettable(L, LUA_GLOBALSINDEX);
  ws->QueueMessage(nullptr, std::make_unique<TLuaFunction>(L));
  EXPECT_EQ(Global("gCommandRan"), "true");
}

// Native text handed to the waiting script may wait itself (a dialog it opens): the wait yields
// inside the screen script, and the rest of the text runs when the next message comes.
TEST_F(ScriptTest, NativeTextMayWaitInsideTheWaitingScript)
{
  TDebugLogCapture capture;
  Start("while true do WaitForMessage() gLoops = (gLoops or 0) + 1 end");
  ws->DoLuaString("gStep = 1 local m = WaitForMessage() gStep = 2 gGot = m and m.name");
  EXPECT_EQ(Global("gStep"), "1");
  EXPECT_TRUE(ws->IsSuspended());
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  EXPECT_FALSE(capture.Contains("yield")) << "the wait failed";
  EXPECT_TRUE(ws->QueueMessage(std::make_unique<TMessage>(kGeneric, "inner"), nullptr));
  EXPECT_EQ(Global("gStep"), "2");
  EXPECT_EQ(Global("gGot"), "inner");
  EXPECT_EQ(Global("gLoops"), "1");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  // A failing text still stops there, and is not run twice.
  ws->DoLuaString("gRuns = (gRuns or 0) + 1 error('broken')");
  EXPECT_EQ(Global("gRuns"), "1");
}

// The prelude's other yields are no message wait: nothing resumes them with a message or a
// closure, and nothing handed over meanwhile is lost.
TEST_F(ScriptTest, OnlyAMessageWaitIsResumedWithMessages)
{
  Start("Yield() gAfterYield = true local m = WaitForMessage() gGot = m and m.name");
  ASSERT_TRUE(ws->IsSuspended());
  EXPECT_NE(ws->GetWaitState(), TWindowScript::kWaitMessage);
  EXPECT_FALSE(ws->QueueMessage(std::make_unique<TMessage>(kGeneric, "kept"), nullptr));
  EXPECT_EQ(Global("gAfterYield"), "nil");
  // A native call is run at once instead of being offered to the parked script.
  lua_pushliteral(L, "return 1");
  lua_settop(L, 0);
  ws->DoLuaString("gDirect = true");
  EXPECT_EQ(Global("gDirect"), "true");
  EXPECT_EQ(Global("gAfterYield"), "nil");
  // The next tick resumes the yield; the kept message is then waiting in the queue.
  ws->Schedule(0, true, true, false);
  Tick();
  EXPECT_EQ(Global("gAfterYield"), "true");
  EXPECT_EQ(Global("gGot"), "kept");
}

TEST_F(ScriptTest, AFailedClosureIsNotRunTwice)
{
  TDebugLogCapture capture;
  Start("while true do WaitForMessage() end");
  Do("gRuns = 0");
  ws->DoLuaString("gRuns = gRuns + 1 error('broken')");
  EXPECT_EQ(Global("gRuns"), "1");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitFailed);
}

// ----- scope rules of the window functions

TEST_F(ScriptTest, ScopeRules)
{
  Do("MakeDialog { Bitmap { name = 'under', image = 'assets/images/tile.png' } }");
  Do("gId = PushModal('dialog')");
  Do("MakeDialog { Window { name = 'box', w = 100, h = 50, Window { name = 'inside' } },"
     "  Bitmap { name = 'pic' } }");
  TModalWindow* dialog = manager->GetTopModal();
  ASSERT_EQ(dialog->GetName(), TString("dialog"));
  EXPECT_EQ(Global("gId"), dialog->GetIdString().CStr());
  struct Case {
    const char* script;
    const char* global;
    const char* expected;
  } cases[] = {
      // top modal
      {"v = GetLabel('nothing')", "v", "nothing_is_not_found"},
      {"v = GetLabel('box')", "v", "box_is_not_a_TText_window_or_TButton"},
      {"v = ImageLoaded('under')", "v", "false"},  // lives in the screen, below the top
      {"SetBitmap('pic', 'assets/images/tile.png', 2) v = ImageLoaded('pic')", "v", "true"},
      {"SetPosition('box', kCenter, -60) v = 1", "v", "1"},
      // modal chain: found even in the covered screen
      {"v = EnableWindow('under', false)", "v", "true"},
      {"v = EnableWindow('none', true)", "v", "false"},
      {"v = GetButtonToggleState('box')", "v", "false"},
      // depth: dialog and screen
      {"v = GetWindowDepth()", "v", "2"},
      // text helpers
      {"v = TagHotKey('@F', 'file', '')", "v", "<u>f</u>ile"},
      {"a, b = StripKeyFromLabel('&File') v = a .. b", "v", "File@F"},
      {"a, b = StripKeyFromLabel('Save &&') v = a .. '|' .. b", "v", "Save &|@&"},
      {"a, b = StripKeyFromLabel('Plain') v = a .. '|' .. b", "v", "Plain|"},
      {"v = GetString('#Literal', nil, 2)", "v", "Literal"},
      {"m = CreateNamedMessage(1001, 'n') v = m.type .. m.name .. tostring(m.other)", "v", "1001nnil"},
  };
  for (const Case& c : cases) {
    Do("v = nil");
    Do(c.script);
    EXPECT_EQ(Global(c.global), c.expected) << c.script;
  }
  TWindow* box = dialog->FindChild("box", 1);
  EXPECT_EQ(box->GetRect(), TRect(462, 708, 562, 758));
  EXPECT_FALSE(screen->FindChild("under", 1)->IsVisible());
  // built: the window being built is the dialog (the build stack was reset by the push).
  Do("SetWindowName('renamed')");
  EXPECT_EQ(dialog->GetName(), TString("renamed"));
  Do("DestroyWindow('inside')");
  EXPECT_EQ(box->FindChild("inside", 1), nullptr);
  Do("DestroyWindow('under')");  // not under the window being built
  EXPECT_NE(screen->FindChild("under", 1), nullptr);
  Do("PopWindow() PopWindow()");
  EXPECT_EQ(ws->GetBuildStack().size(), 1u);
  // ClearModalChildren empties the top modal.
  Do("ClearModalChildren()");
  EXPECT_TRUE(dialog->GetChildren().empty());
  EXPECT_EQ(dialog->GetWidth(), 0);
  Do("DoPopModal(gId)");
  EXPECT_EQ(manager->GetTopModal(), screen);
}

TEST_F(ScriptTest, DrawingSwitchesAndImmediateFills)
{
  Do("SetTopModalOnly(1)");
  EXPECT_TRUE(manager->IsTopModalOnly());
  Do("SetTopModalOnly(false)");
  EXPECT_FALSE(manager->IsTopModalOnly());
  Rec().Clear();
  Do("FillRect({ 10, 10, 2000, 20 }, Color(255, 0, 0))");
  EXPECT_EQ(Rec().Calls("FillRect"), (std::vector<std::string>{"FillRect(10,10,1024,20)"}));
  EXPECT_EQ(Rec().Calls("Clip").size(), 2u);  // pushed and popped again
}

// ----- the mends, each with the script that would have broken it

TEST_F(ScriptTest, PostMessageTakesOnlyMessages)
{
  TDebugLogCapture capture;
  lua_register(L, "OtherBox", [](lua_State* s) {
    static int thing = 0;
    lua_pushboxedpointer(s, &thing);
    return 1;
  });
  const size_t before = manager->GetQueuedMessageCount();
  for (const char* bad : {"PostMessage(OtherBox())", "PostMessage({})", "PostMessage(3)", "PostMessage()",
                          "PostMessageToParent('x')"}) {
    Do(bad);
    EXPECT_EQ(manager->GetQueuedMessageCount(), before) << bad;
  }
  Do("PostMessage(CreateNamedMessage(kUserMessageBase, 'fine'))");
  EXPECT_EQ(manager->GetQueuedMessageCount(), before + 1);
}

TEST_F(ScriptTest, AMessageNamingADeadWindowIsDropped)
{
  TDebugLogCapture capture;
  // A live receiver of whatever goes to the default receivers.
  Probe* receiver = Add(screen, "receiver", TRect());
  receiver->handleMessages = true;
  manager->SetFocus(receiver);
  Probe* target = Add(screen, "target", TRect());
  ws->QueueMessage(std::make_unique<TMessage>(kGeneric, "for-target", target), nullptr);
  screen->RemoveChild(target);
  delete target;
  Do("PostMessage(gMessageQueue[1])");
  EXPECT_EQ(manager->GetQueuedMessageCount(), 0u);
  EXPECT_TRUE(capture.Contains("PostMessage: message 'for-target' names a window that no longer exists; dropped"));
  // A queued message whose window died the same way never reaches it.
  Probe* other = Add(screen, "other", TRect());
  auto message = std::make_unique<TMessage>(kGeneric, "late", other);
  screen->RemoveChild(other);
  delete other;
  manager->DispatchMessage(std::move(message));
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& s) { return s.find("msg:late") != std::string::npos; }));
  EXPECT_TRUE(capture.Contains("message 'late' (kind 0) names a window that no longer exists; dropped"));
  // The receiver does take messages: a live one reaches it.
  manager->DispatchMessage(std::make_unique<TMessage>(kGeneric, "live"));
  EXPECT_EQ(log.back(), "receiver:msg:live");
}

TEST_F(ScriptTest, AHandledScriptMessageIsFreedOnceByTheCollector)
{
  Probe* receiver = Add(screen, "receiver", TRect());
  TMessage* seen = nullptr;
  receiver->onMessage = [&seen](TMessage* m) {
    seen = m;
    return true;
  };
  manager->SetFocus(receiver);
  Do("local m = CreateNamedMessage(kGeneric, 'mine') gKeep = m PostMessage(m) PostMessage(m)");
  manager->DispatchMessages();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->GetName(), TString("mine"));
  EXPECT_FALSE(seen->IsKindOf(&TLuaMessageWrapper::ClassId));  // the script's own message
  Do("v = gKeep.name gKeep = nil");
  EXPECT_EQ(Global("v"), "mine");
  lua_setgcthreshold(L, 0);  // the collector frees it, once (the sanitizer watches)
}

TEST_F(ScriptTest, TheRootAndStackedModalsCannotBeDestroyedOrPopped)
{
  TDebugLogCapture capture;
  Do("DestroyWindow('_screen_')");
  Do("DoPopModal('_screen_')");
  lua_pushliteral(L, "gRootId");
  LuaPushString(L, screen->GetIdString());
  lua_settable(L, LUA_GLOBALSINDEX);
  Do("DoPopModal(gRootId)");
  EXPECT_EQ(manager->GetTopModal(), screen);
  EXPECT_EQ(manager->GetRoot(), screen);
  Do("gId = PushModal('dialog') SetWindowName('dialog')");
  TModalWindow* dialog = manager->GetTopModal();
  Do("DestroyWindow('dialog')");
  EXPECT_EQ(manager->GetTopModal(), dialog);
  Send(TPlatformEvent::kActivation);
  EXPECT_EQ(manager->GetTopModal(), dialog);
  EXPECT_TRUE(capture.Contains("DestroyWindow: '_screen_' holds a layer of the modal stack and cannot be destroyed"));
  EXPECT_TRUE(capture.Contains("DoPopModal: the root screen cannot be popped"));
  EXPECT_TRUE(capture.Contains("DestroyWindow: 'dialog' holds a layer of the modal stack"));
}

TEST_F(ScriptTest, RefusedCallsAreLoggedAndTheScreenScriptGoesOn)
{
  TDebugLogCapture capture;
  Start("gId = PushModal('dialog') SetWindowName('dialog')"
        " DoPopModal('_screen_') PostMessage(nil) PostMessageToParent(5) DestroyWindow('dialog')"
        " GenericCreate(5) Button(5)() gAfter = 1 WaitForMessage()");
  EXPECT_EQ(Global("gAfter"), "1");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  EXPECT_EQ(manager->GetTopModal()->GetName(), TString("dialog"));
  for (const char* line : {"DoPopModal: the root screen cannot be popped; nothing popped",
                           "PostMessage: a message is expected; nothing posted",
                           "PostMessageToParent: a message is expected; nothing posted",
                           "DestroyWindow: 'dialog' holds a layer of the modal stack and cannot be destroyed",
                           "GenericCreate: a description table is expected, not a number value",
                           "Button: a description table is expected, not a number value"})
    EXPECT_TRUE(capture.Contains(line)) << line;
  EXPECT_FALSE(capture.Contains("Lua error"));
}

TEST_F(ScriptTest, NoWindowFunctionRaisesOnArgumentsOfTheWrongKind)
{
  // Every bound function but the wait, called inside the screen script with nothing, a number,
  // a table and two strings; any error would surface through pcall.
  Start("gBad = '' for _, name in ipairs({ 'PostCreate', 'GetLabel', '_RegisterHotkey', 'SetLabel', 'TagHotKey',"
        " '_SetBitmap', 'SetPosition', 'SetCommand', 'StripKeyFromLabel', 'SetWindowName', 'FillRect', 'GetTimer',"
        " 'GetConfig', 'IsEnabled', 'DoSelectLayer', 'EnableWindow', 'GetButtonToggleState', 'SetButtonToggleState',"
        " 'PopWindow', 'RealSetFocus', 'StringToClipboard', 'UpdateWindow', 'PushModal', 'ClearModalChildren',"
        " 'GetWindowDepth', 'DoPopModal', 'GenericCreate', 'CreateNamedMessage', 'CreateCloseMessage',"
        " 'PostMessage', 'PostMessageToParent', '_GetString', 'StartMovie', 'IsMoviePlaying', 'StopMovie',"
        " 'ImageLoaded', 'DestroyWindow', 'DoFitToChildren', 'SetTopModalOnly', 'Window', 'Button' }) do"
        "   local f = _G[name]"
        "   if type(f) ~= 'function' then gBad = gBad .. name .. '(missing) ' else"
        "     for _, args in ipairs({ {}, { 5 }, { {} }, { 'x', 'y' } }) do"
        "       if not pcall(f, unpack(args)) then gBad = gBad .. name .. ' ' end"
        "     end"
        "   end"
        " end gAfter = 1 WaitForMessage()");
  EXPECT_EQ(Global("gBad"), "");
  EXPECT_EQ(Global("gAfter"), "1");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
}

TEST_F(ScriptTest, ClosingTheScreenKeepsItAndTheScriptRunning)
{
  TDebugLogCapture capture;
  // At the top level the window being built is the screen, so the close names the root.
  Start("CloseWindow('x') WaitForMessage(100) gAfter = 1 WaitForMessage()");
  Tick(200);
  Tick();
  EXPECT_EQ(manager->GetModalStack().size(), 1u);
  EXPECT_EQ(manager->GetTopModal(), screen);
  EXPECT_EQ(manager->GetRoot(), screen);
  EXPECT_EQ(Global("gAfter"), "1");
  EXPECT_EQ(ws->GetWaitState(), TWindowScript::kWaitMessage);
  EXPECT_EQ(ws->GetBuildWindow(), screen);
  EXPECT_TRUE(capture.Contains("the root screen cannot be closed"));
}

TEST_F(ScriptTest, ClearingTheScreenKeepsItsSizeForCentredWindows)
{
  Do("MakeDialog { Window { name = 'old', w = 5, h = 5 } } ClearModalChildren()"
     " MakeDialog { Window { name = 'centred', x = kCenter, y = kCenter, w = 100, h = 50 } }");
  EXPECT_EQ(screen->FindChild("old", 1), nullptr);
  EXPECT_EQ(screen->GetRect(), TRect(0, 0, 1024, 768));
  EXPECT_EQ(screen->FindChild("centred", 1)->GetRect(), TRect(462, 359, 562, 409));
  Do("SwapToModal('dialogs/imagedialog.lua')");
  EXPECT_EQ(screen->FindChild("centred", 1), nullptr);
  EXPECT_EQ(screen->GetRect(), TRect(0, 0, 1024, 768));
  EXPECT_EQ(screen->FindChild("panel", 1)->GetRect(), TRect(362, 324, 662, 444));
}

TEST_F(ScriptTest, PositionsAtTheEndsOfTheRangeStopThere)
{
  Do("MakeDialog { Window { name = 'w', w = 10, h = 10 } } SetPosition('w', 2147483647, 0)");
  EXPECT_EQ(screen->FindChild("w", 1)->GetRect(), TRect(2147324671, 0, 2147324681, 10));
  Do("SetPosition('w', -2147483648, -1/0)");
  EXPECT_EQ(screen->FindChild("w", 1)->GetRect(), TRect(INT32_MIN + 1024, INT32_MIN + 768, INT32_MIN + 1034, INT32_MIN + 778));
}

TEST_F(ScriptTest, WindowsNestedWithoutPopWindowStopAtTheDepthCap)
{
  TDebugLogCapture capture;
  Do("for i = 1, 1000 do GenericCreate({ typename = 'Window', name = 'n' .. i, w = 10, h = 10 }) end");
  EXPECT_EQ(ws->GetBuildStack().size(), static_cast<size_t>(TWindow::kMaxTreeDepth) + 1);
  EXPECT_NE(screen->FindChild("n256"), nullptr);
  EXPECT_EQ(screen->FindChild("n257"), nullptr);
  EXPECT_TRUE(capture.Contains("windows may nest at most 256 deep"));
  EXPECT_EQ(screen->FindChild("absent"), nullptr);
  manager->Draw(0);
}

TEST_F(ScriptTest, TheMessageMetatableIsHiddenAndItsFunctionsCheckTheirBox)
{
  TDebugLogCapture capture;
  Do("local m = CreateNamedMessage(1000, 'x') gMask = getmetatable(m) gKeep = m gType = m.type"
     " gProxy = newproxy(true)");
  EXPECT_EQ(Global("gMask"), "message");
  EXPECT_EQ(Global("gType"), "1000");
  // What only native code can still reach: the real finaliser and reader.
  lua_pushstring(L, kMessageMetatableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  const int mt = lua_gettop(L);
  auto call = [this, mt](const char* field, const char* global, bool withKey) {
    lua_pushstring(L, field);
    lua_rawget(L, mt);
    lua_pushstring(L, global);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (withKey) lua_pushliteral(L, "name");
    lua_call(L, withKey ? 2 : 1, withKey ? 1 : 0);
  };
  call("__index", "gProxy", true);  // a box without a message reads nothing
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  call("__gc", "gProxy", false);  // nor frees anything
  call("__gc", "gKeep", false);   // frees the message and spends the box
  call("__gc", "gKeep", false);   // so a second call frees nothing
  lua_pop(L, 1);
  Do("gName = gKeep.name gType = gKeep.type");  // a spent box reads nothing
  EXPECT_EQ(Global("gName"), "nil");
  EXPECT_EQ(Global("gType"), "nil");
  Do("gKeep = nil gProxy = nil");
  lua_setgcthreshold(L, 0);  // the collector frees nothing twice (the sanitizer watches)
}

TEST_F(ScriptTest, NamesReachScriptsAsValuesNeverAsCode)
{
  TDebugLogCapture capture;
  const char* evil = "Evil]]'); gHacked = 1; --";
  manager->RegisterWindowType(evil, &TWindow::Create);
  lua_pushstring(L, evil);
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_isfunction(L, -1));
  lua_pop(L, 1);
  Do("for name, f in pairs(_G) do if string.find(name, 'Evil', 1, true) then f({ name = ']]x' })() end end");
  EXPECT_EQ(Global("gHacked"), "nil");
  EXPECT_NE(screen->FindChild("]]x", 1), nullptr);
  Do("v = GetLabel(\"]]'); gHacked = 2; --\")");
  EXPECT_EQ(Global("gHacked"), "nil");
}

TEST(TagHotKeyText, Utf8StaysWhole)
{
  struct Case {
    const char* key;
    const char* label;
    const char* expected;
  } cases[] = {
      {"@F", "file", "<u>f</u>ile"},
      {"", "file", "file"},
      {"@z", "file", "file"},
      {"@\xC3\xA9", "caf\xC3\xA9!", "caf<u>\xC3\xA9</u>!"},      // a two-byte key wraps both bytes
      {"@\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},                   // a stray continuation byte finds nothing whole
      {"@\xC3", "ab\xC3", "ab<u>\xC3</u>"},                      // a cut sequence stays inside the text
  };
  for (const Case& c : cases) EXPECT_EQ(TWindowScript::TagHotKey(c.key, c.label, ""), TString(c.expected)) << c.label;
}

} // namespace
} // namespace uitest
