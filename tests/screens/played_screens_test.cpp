// The game's own screen scripts played as a player plays them, with clicks and keys through the
// window manager. The chooser: the slot chosen is the one deleted, renamed or played, asked first
// where it deletes; the files say so afterwards. Escape leaves the pause window and the story.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatformevent.h"
#include "core/ui/tbutton.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/screens/tmodchooseplayer.h"
#include "game/shell/widgets/tcustomtextedit.h"
#include "game/shell/widgets/tguimenubutton.h"
#include "game/shell/widgets/tzrgamecursors.h"
#include "screens_fixture.h"

namespace screentest {
namespace {

class PlayedScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    UseGameAssets();
    ASSERT_TRUE(strings.Load("strings.xml"));
    manager->ExchangeScriptFlag(1);  // labels are looked up, as once the game has its strings
    TZRScreenFlowHost host = flow->Host();
    host.playTypingSound = [](const TString&) {};
    flow->SetHost(host);
    RunTexts(true);
    TZRGameSettings::RegisterScriptFunctions(ws->GetState());
    ws->DoLuaString("ReadFile('scripts/screens.lua')");
  }
  void TearDown() override {
    // A command that failed stops its screen silently as far as the player sees: the log shows it.
    for (const std::string& line : log_.Lines())
      EXPECT_EQ(line.find("Lua error"), std::string::npos) << line;
    ScreenTest::TearDown();
  }
  // Ann, Bob and Cy on disk, Ann playing; then the chooser opened as the menu opens it.
  void Open(const std::vector<const char*>& names = {"Ann", "Bob", "Cy"}, const char* current = nullptr) {
    for (const char* name : names) ASSERT_TRUE(TZRProfileManager::Get().Add(name));
    TZRGameSettings::Get()->SetCurrProfile(current ? current : (names.empty() ? "" : names[0]));
    OpenScreen("chooseplayer");
    chooser = Find<TMOD_ChoosePlayer>("chooser");
    ASSERT_NE(chooser, nullptr);
  }
  // A screen file opened from the screens' script, which then waits; gClosed once it closed.
  void OpenScreen(const std::string& file) {
    ws->DoLuaString(("return function() DoModal('scripts/" + file + ".lua') gClosed = 1 "
                     "while true do WaitForMessage() end end").c_str());
    ASSERT_TRUE(ws->IsSuspended());
    Wait(500);  // faded in
  }
  void Wait(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 16) {
      now += 16;
      Send(TPlatformEvent::kTick);
    }
  }
  void Send(TPlatformEvent::EKind kind, int x = 0, int y = 0, int data = 0) {
    TPlatformEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.data = data;
    manager->HandleEvent(event);
  }
  void Click(int x, int y) {
    Send(TPlatformEvent::kMouseMove, x, y);
    Send(TPlatformEvent::kLeftDown, x, y);
    Send(TPlatformEvent::kLeftUp, x, y);
    Wait(100);
  }
  void ClickSlot(int k) { Click(512, 248 + 46 * k + 22); }
  void ClickButton(const char* name) {
    static const std::pair<const char*, int> kButtons[] = {{"add", 282}, {"rename", 432}, {"delete", 582}, {"play", 732}};
    for (const auto& [button, x] : kButtons)
      if (std::string(button) == name) Click(x, 620);
  }
  // The question's Yes, where yesno_ask.lua puts it.
  void AnswerYes() { Click(262 + 170, 254 + 190); }
  void Type(const std::string& text) {
    for (char c : text) Send(TPlatformEvent::kUnicodeChar, 0, 0, static_cast<unsigned char>(c));
    Wait(50);
  }
  std::vector<std::string> StoredNames() {
    std::ifstream in(folder / "profiles.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::unique_ptr<SProfile>> read;
    std::string why;
    EXPECT_TRUE(TZRProfileManager::Parse(bytes, &read, &why)) << why;
    std::vector<std::string> names;
    for (const auto& p : read) names.push_back(p->GetName().CStr());
    return names;
  }
  std::string Label(int k) { return Find<TButton>(TString::Format("button%d", k).CStr())->GetLabel().CStr(); }
  std::string CurrentName() { return TZRGameSettings::Get()->GetCurrentProfileName().CStr(); }
  bool Enabled(const char* name) { return Find<TGUI_MenuButton>(name)->IsEnabled(); }
  bool Chosen(int k) { return Find<TButton>(TString::Format("button%d", k).CStr())->GetToggleState(); }

  TDebugLogCapture log_;
  TMOD_ChoosePlayer* chooser = nullptr;
};

TEST_F(PlayedScreenTest, TheThirdSlotChosenIsTheOneDeleted) {
  Open();
  ClickSlot(2);
  EXPECT_TRUE(Chosen(2));
  EXPECT_FALSE(Chosen(0)) << "one slot of the group is chosen";
  ClickButton("delete");
  EXPECT_NE(Find<TWindow>("yesno_ask"), nullptr) << "Delete asks first";
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  AnswerYes();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(CurrentName(), "Ann");
  EXPECT_TRUE(Chosen(0));
}

TEST_F(PlayedScreenTest, TheThirdSlotChosenIsTheOneRenamed) {
  Open();
  ClickSlot(2);
  Type("Cyd");  // the click on the slot leaves the keyboard with the name field
  ClickButton("rename");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob", "Cyd"}));
  EXPECT_EQ(CurrentName(), "Ann") << "renaming another player leaves the current one playing";
  EXPECT_TRUE(Chosen(2));
}

TEST_F(PlayedScreenTest, TheThirdSlotChosenIsTheOnePlayed) {
  Open();
  ClickSlot(2);
  ClickButton("play");
  EXPECT_EQ(CurrentName(), "Cy");
  EXPECT_EQ(TZRProfileManager::Get().GetCurrentIndex(), 2);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  Wait(500);
  EXPECT_EQ(Global("gClosed"), "1");
}

TEST_F(PlayedScreenTest, DeletingTheCurrentPlayerChoosesAnotherThenNone) {
  Open();
  ClickButton("delete");  // Ann, the current player, is chosen from the start
  AnswerYes();
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Bob", "Cy"}));
  EXPECT_EQ(CurrentName(), "Bob");
  EXPECT_TRUE(HasCurrentPlayer());
  for (int i = 0; i < 2; ++i) {
    ClickButton("delete");
    AnswerYes();
  }
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{}));
  EXPECT_FALSE(HasCurrentPlayer());
  for (const char* name : {"renamebutton", "deletebutton", "playbutton"}) EXPECT_FALSE(Enabled(name)) << name;
  // Escape does not leave a chooser without players.
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 27);
  Wait(500);
  EXPECT_EQ(Global("gClosed"), "nil");
}

TEST_F(PlayedScreenTest, TypingGoesToTheFieldAndEnterAddsAndEscapeLeaves) {
  Open();
  Type("Dee");  // no click first: the field has the focus
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 13);
  Wait(100);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));
  EXPECT_EQ(CurrentName(), "Dee");
  EXPECT_TRUE(Chosen(3));
  // A name in use, and Enter with nothing typed, say why nothing happened.
  Type("Bob");
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 13);
  Wait(100);
  EXPECT_EQ(StoredNames().size(), 4u);
  EXPECT_NE(std::string(Find<TText>("choosermessage")->GetText().CStr()).find("Bob"), std::string::npos);
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 27);
  Wait(500);
  EXPECT_EQ(Global("gClosed"), "1");
  EXPECT_EQ(CurrentName(), "Dee");
}

// Every stored player can be reached: the page turners show the players past the sixth, a page
// at a time.
const std::vector<const char*> kThirteen = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus",
                                            "Hal", "Ida", "Jo",  "Kit", "Lu",  "Mo"};

TEST_F(PlayedScreenTest, PlayersPastTheSixthAreReachedPageByPage) {
  auto shown = [this](const char* name) { return Find<TWindow>(name)->IsVisibleInTree(); };
  Open(kThirteen);
  ASSERT_TRUE(shown("pageup") && shown("pagedown"));
  EXPECT_FALSE(Enabled("pageup")) << "no page before the first";
  EXPECT_EQ(Label(0), "Ann");
  EXPECT_TRUE(Chosen(0));
  Click(702, 478 + 22);  // the next page
  EXPECT_EQ(Label(0), "Gus");
  EXPECT_FALSE(Chosen(0)) << "the current player is on the first page";
  Click(702, 478 + 22);
  EXPECT_EQ(Label(0), "Mo");
  EXPECT_FALSE(Find<TButton>("button1")->IsVisibleInTree()) << "the last page's empty slots are hidden";
  EXPECT_FALSE(Enabled("pagedown")) << "no page after the last";
  EXPECT_EQ(std::string(Find<TText>("chooserpage")->GetText().CStr()), "3 of 3");
  Click(702, 248 + 22);  // back a page
  EXPECT_EQ(Label(1), "Hal");
  ClickSlot(1);
  EXPECT_TRUE(Chosen(1));
  EXPECT_TRUE(Enabled("playbutton")) << "a slot chosen on a page without the current player";
  ClickButton("play");
  EXPECT_EQ(CurrentName(), "Hal");
  Wait(500);
  EXPECT_EQ(Global("gClosed"), "1");
}

// The chooser opens on the current player's page (the settings name the eighth); an Add past the
// last full page shows the new player's page, and deleting a page's players goes back a page.
TEST_F(PlayedScreenTest, TheChooserFollowsThePlayerToItsPage) {
  Open(kThirteen, "Hal");
  EXPECT_EQ(Label(1), "Hal");
  EXPECT_TRUE(Chosen(1));
  Type("Ned");
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 13);
  Wait(100);
  EXPECT_EQ(CurrentName(), "Ned");
  EXPECT_EQ(Label(1), "Ned");
  EXPECT_TRUE(Chosen(1));
  for (int i = 0; i < 2; ++i) {
    ClickSlot(0);
    ClickButton("delete");
    AnswerYes();
  }
  EXPECT_EQ(StoredNames().size(), 12u);
  EXPECT_EQ(Label(0), "Gus");
  EXPECT_FALSE(Enabled("pagedown"));
}

// Six players or fewer: no page turners.
TEST_F(PlayedScreenTest, SixPlayersShowNoPageTurners) {
  Open({"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"});
  for (const char* name : {"pageup", "pagedown", "chooserpage"})
    EXPECT_FALSE(Find<TWindow>(name)->IsVisibleInTree()) << name;
}

// The keyboard comes back to the name field when Delete's question closes, whatever the answer.
TEST_F(PlayedScreenTest, TypingGoesToTheFieldAfterDeletesQuestion) {
  Open();
  const struct {
    const char* answer;
    int x;
    std::vector<std::string> stored;
  } answers[] = {{"yes", 262 + 170, {"Bob", "Cy", "Dee"}}, {"no", 262 + 330, {"Bob", "Cy", "Dee", "Eve"}}};
  for (const auto& a : answers) {
    ClickSlot(0);
    ClickButton("delete");
    ASSERT_NE(Find<TWindow>("yesno_ask"), nullptr);
    Click(a.x, 254 + 190);
    EXPECT_EQ(Find<TWindow>("yesno_ask"), nullptr) << a.answer;
    Type(a.stored.back());
    Send(TPlatformEvent::kUnicodeChar, 0, 0, 13);
    Wait(100);
    EXPECT_EQ(StoredNames(), a.stored) << a.answer;
  }
}

TEST_F(PlayedScreenTest, NamesFromTheFileShowAsTheyAre) {
  Open({"e\\f", "<b>Bo</b>"});
  EXPECT_EQ(std::string(Find<TButton>("button0")->GetLabel().CStr()), "e\\\\f");
  EXPECT_EQ(std::string(Find<TButton>("button1")->GetLabel().CStr()), "\\<b>Bo\\</b>");
  ClickSlot(1);
  ClickButton("play");
  EXPECT_EQ(CurrentName(), "<b>Bo</b>") << "the slot names its player, not its label";
}

// The notice about the player's files is the game's OK message, once, over the first chooser.
TEST_F(PlayedScreenTest, TheFilesNoticeShowsOnceOverTheChooser) {
  ws->DoLuaString("local told = false "
                  "function GetUserFileNotice() if told then return nil end told = true return 'profiles.dat <kept>' end");
  Open();
  auto* notice = Find<TText>("ok1text");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(std::string(notice->GetText().CStr()), "profiles.dat \\<kept>");
  Click(262 + 250, 254 + 190);  // OK
  EXPECT_EQ(Find<TText>("ok1text"), nullptr);
  ws->DoLuaString("gAgain = GetUserFileNotice()");
  EXPECT_EQ(Global("gAgain"), "nil");
}

// The notice's paths break after a "/" where they must, never inside a name, each on lines of
// their own.
TEST_F(PlayedScreenTest, TheFilesNoticeBreaksItsPathsAtTheirSlashes) {
  const struct {
    const char* notice;
    const char* shown;
  } cases[] = {
      {"The damaged file is kept as /tmp/h46p/home/data/Orvanta/Velmora/profiles.dat.bad.",
       "The damaged file is kept as <br>/tmp/h46p/home/data/Orvanta/<br>Velmora/profiles.dat.bad."},
      {"/short/path.bad is kept.", "/short/path.bad<br> is kept."},
      {"A name with no slash stays whole: Averyveryverylongfilenamewithoutanyslash.dat",
       "A name with no slash stays whole: Averyveryverylongfilenamewithoutanyslash.dat"},
      {"/a-name-of-forty-characters-long-indeed.bad", "/a-name-of-forty-characters-long-indeed.bad"},
  };
  for (const auto& c : cases) {
    ws->DoLuaString(("gShown = BreakPaths(PlainText('" + std::string(c.notice) + "'))").c_str());
    EXPECT_EQ(Global("gShown"), c.shown) << c.notice;
  }
}

class EscapeTest : public PlayedScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EscapeTest, EscapeLeavesTheScreen) {
  OpenScreen(GetParam());
  EXPECT_EQ(Global("gClosed"), "nil");
  Send(TPlatformEvent::kUnicodeChar, 0, 0, 27);
  Wait(1000);
  EXPECT_EQ(Global("gClosed"), "1");
}

INSTANTIATE_TEST_SUITE_P(PauseAndStory, EscapeTest, ::testing::Values("pause", "about"));

// The menu starts a level for a stored player only: without one, Play opens the chooser.
TEST_F(PlayedScreenTest, PlayWithoutAStoredPlayerOpensTheChooser) {
  OpenScreen("mainmenu");
  ASSERT_NE(Find<TWindow>("mainmenu"), nullptr);
  ASSERT_FALSE(HasCurrentPlayer());
  Click(870, 300);
  EXPECT_NE(Find<TMOD_ChoosePlayer>("chooser"), nullptr);
  EXPECT_EQ(Find<TWindow>("loading"), nullptr);
}

// Back from a level whose progress could not be written, the menu says so, once.
TEST_F(PlayedScreenTest, ALeavingThatWroteNothingIsToldOnce) {
  RunTexts(false);  // the transition's texts: no level and no menu to run them on here
  autoSaveWrites = false;
  flow->CloseGameToMenu();
  ws->DoLuaString("gFirst = tostring(ProgressSaved()) gSecond = tostring(ProgressSaved())");
  EXPECT_EQ(Global("gFirst"), "false");
  EXPECT_EQ(Global("gSecond"), "true");
  autoSaveWrites = true;
  flow->CloseGameToMenu();
  ws->DoLuaString("gFirst = tostring(ProgressSaved())");
  EXPECT_EQ(Global("gFirst"), "true");
}

// Back from the last level, the menu's Play says the game is over, once; a level left for the
// menu otherwise says nothing of the kind.
TEST_F(PlayedScreenTest, TheEndOfTheLastLevelIsToldOnce) {
  RunTexts(false);
  ws->DoLuaString("GameFinished()");  // what an earlier test of this process left
  flow->CloseGameToMenu();
  ws->DoLuaString("gFinished = tostring(GameFinished())");
  EXPECT_EQ(Global("gFinished"), "false");
  flow->QuitLevelToMainMenu();
  ws->DoLuaString("gFinished = tostring(GameFinished()) gAgain = tostring(GameFinished())");
  EXPECT_EQ(Global("gFinished"), "true");
  EXPECT_EQ(Global("gAgain"), "false");
}

// Without a sound device Mute is as faint and as deaf to clicks as the volumes beside it; with one
// it toggles.
class MuteTest : public PlayedScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MuteTest, MuteAnswersOnlyWithASoundDevice) {
  const bool device = GetParam();
  soundDevice = device;
  OpenScreen("options");
  auto* mute = Find<TGUI_MenuButton>("mute");
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->IsEnabled(), device);
  const bool before = TZRGameSettings::Get()->IsMuted();
  Click(552 + 70, 400 + 24);
  EXPECT_EQ(TZRGameSettings::Get()->IsMuted(), device ? !before : before);
  EXPECT_EQ(mute->GetToggleState(), device ? !before : before);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, MuteTest, ::testing::Bool());

// The menu sees the pointer over its lamp switch (a button of its own): the hand shows there.
TEST_F(PlayedScreenTest, TheHandShowsOverTheLampSwitch) {
  OpenScreen("mainmenu");
  Send(TPlatformEvent::kMouseMove, 300, 300);
  EXPECT_EQ(TZRGameCursors::Get().GetWanted(), kCursorDefault);
  Send(TPlatformEvent::kMouseMove, 62, 398);
  EXPECT_EQ(TZRGameCursors::Get().GetWanted(), kCursorUse);
  // The first move off the switch is the switch's own leave; the next reaches the menu.
  Send(TPlatformEvent::kMouseMove, 300, 300);
  Send(TPlatformEvent::kMouseMove, 301, 300);
  EXPECT_EQ(TZRGameCursors::Get().GetWanted(), kCursorDefault);
}

}  // namespace
}  // namespace screentest
