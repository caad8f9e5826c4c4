// The script texts of the transitions, the bound functions' stubs, the menu's light spot and the
// player chooser's list text.
#include "core/script/lua/lua.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/screens/tmodchooseplayer.h"
#include "game/shell/screens/tmodmainmenu.h"
#include "game/shell/screens/tzrloadingwindow.h"
#include "game/shell/screens/utf8count.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

using Texts = std::vector<std::string>;

// Each case builds its windows, runs one call and compares the whole list of texts, so order and
// count matter as much as wording. Entries in angle brackets, such as <store>, stand in the same
// list as the script texts, which fixes when the saving happens relative to them.
TEST_F(ScreenTest, TransitionTexts) {
  struct Case {
    const char* windows;  // the screen as a script builds it
    // Holds both the lambdas, which capture this to reach flow, and the plain functions given by
    // address.
    std::function<void()> run;
    // An empty list means that the call must leave no text at all.
    Texts expected;
  };
  const std::string quit = "PostMessage(CreateNamedMessage(kQuitNow,'Quit'));";
  // The windows present choose the outcome: ShowQuitGameWindow asks first when there is a mainmenu
  // window and posts the quit message at once when there is none.
  const Case cases[] = {
      {"Window{name='x'}", [this] { flow->ShowQuitGameWindow(); }, {quit}},
      {"Window{name='mainmenu'}", [this] { flow->ShowQuitGameWindow(); },
       {"PlaySfx(mainMenuOpenSound);Pause();DoModal('scripts/yesno_quit.lua');Resume();"}},
      {"Window{name='mainmenu'}, FadeWindow{name='GameWindow'}", [this] { flow->ShowQuitGameWindow(); },
       {"PlaySfx(mainMenuOpenSound);Pause();DoModal('scripts/yesno_quit.lua');Resume();"}},
      {"Window{name='x'}", [this] { flow->ShowPauseWindow(); }, {"PlaySfx(mainMenuOpenSound);DoModal(\"scripts/pause.lua\");"}},
      {"Window{name='PauseWindow'}", [this] { flow->ShowPauseWindow(); }, {}},
      {"Window{name='x'}", [this] { flow->QuitGame(); }, {quit}},
      {"FadeWindow{name='GameWindow'}", [this] { flow->QuitGame(); }, {"<store>", quit}},
      {"LoadingWindow{name='loading'}, FadeWindow{name='GameWindow'}, FadeWindow{name='PauseWindow'}", [this] { flow->CloseGameToMenu(); },
       {"<autosave>", "CloseWindow('yesno_menu');", "CloseFade('PauseWindow','CloseWindow()','true');",
        "CloseFade('GameWindow','CloseWindow()','true');", "CloseFade('loading','CloseWindow()');PlayMenuMusic();"}},
      {"LoadingWindow{name='loading'}, FadeWindow{name='GameWindow'}", [this] { flow->StartNextLevel(); },
       {"CloseFade('GameWindow','CloseWindow()');"}},
      {"LoadingWindow{name='loading'}, FadeWindow{name='GameWindow'}", [this] { flow->QuitLevelToMainMenu(); },
       {"CloseWindow('GameWindow');", "CloseFade('loading','CloseWindow()');PlayMenuMusic();"}},
      {"Window{name='x'}", &ShowNoSoundMessage,
       {"Pause();DisplayDialog{'scripts/ok1.lua',body='soundmessage',title=''};Resume();"}},
      {"Window{name='x'}", &ShowScreenModeMessage, {"DoModal(\"scripts/screen_msg_ok.lua\");"}},
  };
  for (const Case& c : cases) {
    Build(c.windows);
    // Cleared after the build and before the call, so only the call's own texts are compared.
    ClearTexts();
    c.run();
    EXPECT_EQ(texts, c.expected) << c.windows;
    while (manager->GetTopModal() != manager->GetRoot()) manager->PopModal();
    // Later cases build windows of the same names, so the popped ones are deleted before the next
    // build.
    manager->DeleteQueuedWindows();
  }
}

TEST_F(ScreenTest, BlockingMiniGameKeepsPauseAndQuitDialogsAway) {
  Build("Window{name='mainmenu'}, FadeWindow{name='GameWindow'}");
  miniGameShown = true;
  flow->ShowPauseWindow();
  flow->ShowQuitGameWindow();
  EXPECT_TRUE(texts.empty());
  miniGameShown = false;
  // The same windows now give a text, so the silence above came from the mini game and not from
  // the screen.
  flow->ShowPauseWindow();
  EXPECT_EQ(texts.size(), 1u);
}

// The session's last save fails when the level's play could not be stored, though the profiles file
// is written: the signal path then says so and exits 1.
TEST_F(ScreenTest, SaveBeforeQuitFailsWhenTheLevelsPlayIsHeldBack) {
  EXPECT_TRUE(flow->SaveBeforeQuit()) << "no level: the profiles alone";
  Build("Window{name='mainmenu'}, FadeWindow{name='GameWindow'}");
  EXPECT_TRUE(flow->SaveBeforeQuit());
  levelStored = false;
  // Drops what the earlier calls left, so the list below belongs to the failing call alone.
  texts.clear();
  EXPECT_FALSE(flow->SaveBeforeQuit());
  // The store was tried once, and its failure adds no further text.
  EXPECT_EQ(texts, std::vector<std::string>{"<store>"});
}

// The play field's window is made by the play the flow's host names, and only once there is one.
TEST_F(ScreenTest, ThePlayFieldComesFromTheFlowsHost) {
  // The host is copied, changed in one member and set back, which keeps its other hooks as they
  // were.
  TZRScreenFlowHost host = flow->Host();
  TWindow* made = nullptr;
  host.makePlayField = [&made] {
    auto window = std::make_unique<TWindow>();
    // The raw pointer is only for comparing later; ownership leaves with the returned window.
    made = window.get();
    return window;
  };
  flow->SetHost(host);
  Build("Window{name='b'}, ZRGameWindow{name='field'}");
  ASSERT_NE(made, nullptr);
  // The window found under the script's name is the very one the host made.
  EXPECT_EQ(Find<TWindow>("field"), made);
}

TEST_F(ScreenTest, ScreenFunctionsBecomeStubsWhenTheirScreenGoes) {
  RunTexts(true);
  Build("MainMenu{ name = 'mainmenu', w = 1024, h = 768 }", "menu");
  auto* menu = Find<TMOD_MainMenu>("mainmenu");
  ASSERT_NE(menu, nullptr);
  ws->DoLuaString("Pause()");
  EXPECT_TRUE(menu->IsPaused());
  ws->DoLuaString("Resume() SwitchLight()");
  EXPECT_FALSE(menu->IsPaused());
  EXPECT_EQ(menu->GetLamp(), 0);
  manager->PopModal();
  // From here on menu must not be used; the last check looks the new window up by name.
  manager->DeleteQueuedWindows();
  // The native texts still call them; they do nothing now, and raise no script error.
  ws->DoLuaString("Pause(); gAfter = 1; Resume(); PlayMenuMusic(); SwitchLight()");
  // gAfter is assigned after Pause() in the same chunk, so an error raised by Pause() would leave
  // it unset.
  EXPECT_EQ(Global("gAfter"), "1");
  // A new menu binds them again.
  Build("MainMenu{ name = 'mainmenu', w = 1024, h = 768 }", "menu");
  ws->DoLuaString("Pause()");
  EXPECT_TRUE(Find<TMOD_MainMenu>("mainmenu")->IsPaused());
}

TEST(LightSpot, Geometry) {
  struct Case {
    int mask, x, y;
    int side, half;
  };
  const Case cases[] = {
      {100, 512, 0, 160, 80},    // top: 1.6 times the mask
      {100, 512, 768, 80, 40},   // bottom: 0.8 times
      {101, 300, 0, 162, 81},    // 161.6 -> 161, odd, made even
      {256, 512, 384, 308, 154}, // 256 * 1.2 = 307.2 -> 307 -> 308
  };
  for (const Case& c : cases) {
    const SLightSpot s = ComputeLightSpot(c.mask, c.x, c.y);
    EXPECT_EQ(s.side, c.side) << c.mask << "," << c.y;
    EXPECT_EQ(s.half, c.half);
    // The scale follows the final even side, not the raw factor: for mask 101 it is 162 / 101,
    // slightly above 1.6.
    EXPECT_FLOAT_EQ(s.scale, static_cast<float>(c.side) / c.mask);
    // Four dark rectangles, as x, y, width and height, surround the square spot. For the last
    // case, with half 154, they are a top strip 230 high, sides 358 wide and 308 high, and a
    // bottom strip from y 538, 230 high; 230 + 308 + 230 is 768.
    const int a = c.half;
    // Nothing is clamped to the screen: with the spot centred at y 0 and half 80, this height is
    // -80.
    EXPECT_EQ(s.dark[0], (std::array<int, 4>{0, 0, 1024, c.y - a}));
    EXPECT_EQ(s.dark[1], (std::array<int, 4>{0, c.y - a, c.x - a, 2 * a}));
    EXPECT_EQ(s.dark[2], (std::array<int, 4>{c.x + a, c.y - a, 1024 - c.x - a, 2 * a}));
    EXPECT_EQ(s.dark[3], (std::array<int, 4>{0, c.y + a, 1024, 768 - c.y - a}));
  }
}

TEST_F(ScreenTest, PlayerChoicesText) {
  TZRProfileManager& profiles = TZRProfileManager::Get();
  // With no profiles the current index is -1 and the count 0.
  EXPECT_EQ(TMOD_ChoosePlayer::MakePlayerChoicesText(), TString("UpdatePlayerChoices( -1, 0, {}, {} )"));
  for (const char* name : {"Ann", "Bob", "Cy"}) ASSERT_TRUE(profiles.Add(name));
  // Indexes count from zero, so Bob is 1 below.
  profiles.SelectByName("Bob");
  EXPECT_EQ(TMOD_ChoosePlayer::MakePlayerChoicesText(), TString("UpdatePlayerChoices( 1, 3, {'Ann','Bob','Cy',}, {} )"));
  // Adding leaves Bob current. His index stays 1 on the second page too, so it counts through the
  // whole list, not the page shown.
  for (const char* name : {"Dee", "Eve", "Fay", "Gus", "Hal"}) ASSERT_TRUE(profiles.Add(name));
  // Eight profiles: six names, the count of all.
  EXPECT_EQ(TMOD_ChoosePlayer::MakePlayerChoicesText(),
            TString("UpdatePlayerChoices( 1, 8, {'Ann','Bob','Cy','Dee','Eve','Fay',}, {} )"));
  // The second page: the rest, and where the page starts.
  EXPECT_EQ(TMOD_ChoosePlayer::MakePlayerChoicesText(6), TString("UpdatePlayerChoices( 1, 8, {'Gus','Hal',}, { first = 6 } )"));
}

TEST_F(ScreenTest, HostileNamesReachTheScriptAsThemselves) {
  std::string longName(200, 'x');
  longName[100] = '\'';
  // Each name strains the literal differently: quotes, a raw line break, a long bracket's end, a
  // backslash. In "cr\r9" a digit follows the control character, so a short decimal escape \13
  // would merge with it and read as \139.
  const std::string names[] = {"O'Neil", "two\nlines", "end]]", "back\\slash\"", "cr\r9", "\x01\x7f\xc3\xa9", longName};
  for (const std::string& name : names) {
    const TString literal = ScriptStringLiteral(TString(name.c_str(), static_cast<int>(name.size())));
    ws->DoLuaString(("gName = " + std::string(literal.CStr()) + " gRan = nil").c_str());
    // The value Lua reads back is compared, not the literal's spelling, so the escaping may take
    // any form that survives the round trip.
    EXPECT_EQ(Global("gName"), name) << literal.CStr();
  }
  // A name meant to break out of its literal runs nothing.
  ws->DoLuaString(("gName = " + std::string(ScriptStringLiteral("x') gRan = ('1").CStr())).c_str());
  EXPECT_EQ(Global("gRan"), "nil");
  // A chunk that failed to compile would also leave gRan nil; this shows that it ran.
  EXPECT_EQ(Global("gName"), "x') gRan = ('1");
}

TEST_F(ScreenTest, ChooserRunsUpdatePlayerChoicesAndKnowsTheToggledButton) {
  RunTexts(true);
  TZRProfileManager::Get().Add("Ann");
  TZRProfileManager::Get().Add("Bob");
  // Defined before the build, because building the chooser already calls it. Lua tables count from
  // 1, so names[2] is Bob.
  ws->DoLuaString("function UpdatePlayerChoices(cur, n, names, extra) gCur = cur gN = n gSecond = names[2] end");
  Build("ChoosePlayerWindow{ name = 'chooser', w = 1024, h = 768,"
        " Button{ name = 'button0', type = kRadio, w = 50, h = 20, Text{ name = 'label', label = 'Ann', w = 50, h = 20 } },"
        " Button{ name = 'button1', type = kRadio, w = 50, h = 20, Text{ name = 'label', label = 'Bob', w = 50, h = 20 } } }");
  EXPECT_EQ(Global("gN"), "2");
  EXPECT_EQ(Global("gSecond"), "Bob");
  ws->DoLuaString("gSel = GetCurrentSelectedProfile()");
  // With no button toggled the selection is an empty string, not nil.
  EXPECT_EQ(Global("gSel"), "");
  ws->DoLuaString("SetButtonToggleState('button1', true) gSel = GetCurrentSelectedProfile()");
  EXPECT_EQ(Global("gSel"), "Bob");
  ws->DoLuaString("CurrProfileChangeName('Bea') AddProfile('Cid') DeleteProfile('Ann')");
  TZRProfileManager& profiles = TZRProfileManager::Get();
  // The list goes from Ann, Bob to Ann, Bea, then Ann, Bea, Cid, then Bea, Cid: the rename falls
  // on Bob, and two remain.
  EXPECT_EQ(profiles.GetCount(), 2);
  EXPECT_GE(profiles.FindIndex("Bea"), 0);
  // The added profile becomes the current one, and deleting Ann does not change that.
  EXPECT_EQ(TZRGameSettings::Get()->GetCurrentProfileName(), TString("Cid"));
  // An empty name adds nothing.
  ws->DoLuaString("AddProfile('')");
  EXPECT_EQ(profiles.GetCount(), 2);
}

TEST(Utf8Helpers, LengthsAndCounts) {
  EXPECT_EQ(Utf8SequenceLength(0), 0);
  EXPECT_EQ(Utf8SequenceLength('a'), 1);
  // A continuation byte without its lead counts as length 1, so a count over damaged text still
  // moves forward.
  EXPECT_EQ(Utf8SequenceLength(0x80), 1);
  EXPECT_EQ(Utf8SequenceLength(0xC3), 2);
  EXPECT_EQ(Utf8SequenceLength(0xE2), 3);
  EXPECT_EQ(Utf8SequenceLength(0xF0), 4);
  EXPECT_EQ(Utf8CharCount(""), 0);
  EXPECT_EQ(Utf8CharCount("abc"), 3);
  // Five bytes, three characters: 2 + 1 + 2. The t also ends the hex escape before it, which a
  // letter from a to f would extend.
  EXPECT_EQ(Utf8CharCount("\xc3\xa9t\xc3\xa9"), 3);
  EXPECT_EQ(Utf8CharCount("\x80\x80"), 2);
  EXPECT_EQ(Utf8CharCount("a\xe2\x82"), 2);  // cut short by the end: one character, no overrun
}

}  // namespace
}  // namespace screentest
