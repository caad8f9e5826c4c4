// A small fixture level run headless with the game's own overlays bound as the game binds them: its
// logic starts the intro, the tutorial's opening question and steps, and a conversation of each file
// form; clicks and a fake clock lead through them while the logic holds still, and on after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/render/ttextlayout.h"
#include "game/play/level/overlaybinding.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgamewindow.h"
#include "game/play/overlays/tvlminigameintro.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "overlayfixture.h"
#include "tests/play/playfixture.h"

namespace overlaytest {
namespace {

constexpr const char* kLevelFiles[] = {"level.cfg",   "objects.cfg",   "logic.cfg",     "butler.xml",
                                       "maid.txt",    "tut_start.txt", "tut_coin.txt",  "tut_talk.txt",
                                       "tut_case.txt", "tut_photo.txt"};
constexpr uint32_t kField = 0xFF305030u;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MG_TEST_DATA_DIR) + "/fixtures/talk/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OverlayLevel : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    for (const char* name : kLevelFiles) {
      const std::string text = Fixture(name);
      ASSERT_FALSE(text.empty()) << name;
      File(std::string("levels/talk/") + name, text);
    }
    strings = {{"next_dialog", "Next"}, {"yes", "Yes"}, {"no", "No"},
               {"introtext0", "Autumn, and a letter without a name."},
               {"introtext1", "The owner is gone."},
               {"introtext2", "Someone listens behind the walls."},
               {"tut_start", "Do you want tutorial hints?"}, {"tut_coin", "Click the coin"},
               {"tut_talk", "Listen to them"}, {"tut_case", "Open the case"}, {"tut_photo", "Take a photo"},
               {"butler1", "Good evening."}, {"butler2", "The master is away."},
               {"maid1", "Who is there?"}, {"maid2", "Only me."}, {"maid3", "Then come in."}};

    TZRProfileManager& profiles = TZRProfileManager::Get();
    profiles.Clear();
    ASSERT_TRUE(profiles.Add("Tess"));
    ASSERT_TRUE(profiles.SelectByName("Tess"));
    ASSERT_EQ(profiles.GetCurrent().tutorialFlag, 1);

    StartLevel(nullptr, 0);
  }

  // A fresh run of the level, given a saved progress block to restore (or none).
  void StartLevel(const uint8_t* progress, int used) {
    window_.reset();
    if (rig_) ReleaseLevelOverlays(rig_->level);
    rig_ = std::make_unique<play_test::TPlayRig>("talk");
    if (progress) {
      std::copy(progress, progress + SProgressBlockRef::kSize, rig_->block);
      rig_->used = used;
    }
    // The level's one host: its clock, strings, sounds, cursor and pictures the bench's, the tutorial
    // flag the current profile's, saved to its file when set, as the game has it.
    SPlayHost& level = rig_->level.Host();
    level.now = [this] { return now; };
    level.getString = host.text;
    level.playSound = host.playEffect;
    level.stopSound = host.stopSound;
    level.playAmbience = [this](const TString& name, int loop) { host.playAmbience(name, loop != 0); };
    level.selectCursor = host.selectCursor;
    level.loadTexture = host.texture;
    level.loadAnimation = host.animation;
    level.tutorialFlag = [] { return int(TZRProfileManager::Get().GetCurrent().tutorialFlag); };
    level.setTutorialFlag = [](int flag) {
      TZRProfileManager::Get().GetCurrent().tutorialFlag = uint8_t(flag);
      TZRProfileManager::Get().Save();
    };
    InstallLevelOverlays(rig_->level);
    ASSERT_EQ(rig_->Load(), 19);
    window_ = std::make_unique<TZRGameWindow>(rig_->level);
  }

  // Stores the progress as the game does and plays on from it in a freshly loaded level.
  void SaveAndRestore() {
    uint8_t block[SProgressBlockRef::kSize] = {};
    int used = 0;
    ASSERT_TRUE(StoreProgress(rig_->level, block, &used));
    StartLevel(block, used);
  }

  void TearDown() override {
    window_.reset();
    if (rig_) ReleaseLevelOverlays(rig_->level);
    rig_.reset();
    TZRProfileManager::Get().Clear();
    OverlayTest::TearDown();
  }

  void Tick(uint32_t ms = 50) {
    now += ms;
    clock_ += ms;
    window_->Tick(clock_);
  }
  void Ticks(uint32_t total) {
    for (uint32_t t = 0; t < total; t += 50) Tick();
  }
  void Click(TPoint point) {
    window_->OnMouseMove(point);
    window_->OnMouseDown(point);
    Tick();
  }
  std::vector<uint32_t> Shot() {
    return Frame(kField, [this] { window_->Draw(); });
  }
  static uint32_t At(const std::vector<uint32_t>& shot, int x, int y) {
    return shot[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu;
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }
  int State(const char* task) { return rig_->TaskState(task); }
  TZRDialog& Dialog() { return *rig_->level.dialog; }
  TZRTutorial& Tutorial() { return *rig_->level.tutorial; }
  TZRMiniGameManager& Games() { return *rig_->level.miniGames; }
  TVL_MiniGameIntro* Intro() { return dynamic_cast<TVL_MiniGameIntro*>(Games().Find("Intro")); }
  // Ticks until the tutorial's current step has faded out (at most 2 s).
  void WaitStepOut() {
    for (int i = 0; i < 40 && Tutorial().IsActive(); ++i) Tick();
  }
  // Ticks until the logic has started a tutorial step (at most 1 s).
  void WaitStep() {
    for (int i = 0; i < 20 && !Tutorial().IsActive(); ++i) Tick();
  }
  // Ticks until the conversation's page has fully faded in and shows Next.
  void WaitNext() {
    for (int i = 0; i < 40 && !(Dialog().GetAlpha() == 1.0f && Dialog().GetNextState() == 1); ++i) Tick();
  }

  // The intro skipped from its first page and faded out.
  void SkipIntro() {
    Ticks(100);
    ASSERT_TRUE(Intro() && Intro()->IsRunning());
    Ticks(600);
    Click(TPoint{100, 720});
    Ticks(600);
    ASSERT_FALSE(rig_->level.MiniGameShown());
  }
  // The opening question answered by its yes or no button.
  void Answer(bool yes) {
    WaitStep();
    ASSERT_TRUE(Tutorial().IsActive());
    ASSERT_TRUE(Tutorial().GetStep().question);
    Ticks(400);
    Click(TPoint{yes ? 422 + 74 : 422 + 130, 300});
    WaitStepOut();
    Tick();
  }
  // The coin clicked (which also ends the coin step when the tutorial runs), up to the conversation.
  void FindCoin() {
    Click(TPoint{300, 300});
    WaitStepOut();
    for (int i = 0; i < 20 && !Dialog().IsOpen(); ++i) Tick();
    ASSERT_EQ(State("FindCoin"), 2);
  }

  std::unique_ptr<play_test::TPlayRig> rig_;
  std::unique_ptr<TZRGameWindow> window_;
  uint32_t clock_ = 0;
};

TEST_F(OverlayLevel, IntroShowsItsPagesWithNextAndSkipWhileTheLogicWaits) {
  Ticks(100);
  EXPECT_EQ(State("StartIntro"), 2);
  EXPECT_STREQ(Games().GetActiveName().CStr(), "Intro");
  EXPECT_STREQ(Games().GetActivationText().CStr(), "Intro");
  TVL_MiniGameIntro* intro = Intro();
  ASSERT_TRUE(intro);
  EXPECT_EQ(sound.ambience, std::vector<std::string>{"audio/snd_tracks/1.ogg"});
  Ticks(600);
  EXPECT_FLOAT_EQ(Games().GetAlpha(), 1.0f);
  EXPECT_EQ(intro->GetPageCount(), 1);
  EXPECT_EQ(intro->GetPhase(), TVL_MiniGameIntro::kShown);
  std::vector<uint32_t> shot = Shot();
  EXPECT_EQ(At(shot, 512, 384), 0x182040u) << "the intro's background over the play field";
  EXPECT_EQ(At(shot, 900, 740), 0x408040u) << "Next";
  EXPECT_EQ(At(shot, 100, 735), 0x804040u) << "Skip";

  // Next leads to the second page; the logic stays where it was the whole time.
  Click(TPoint{900, 725});
  Ticks(400);
  EXPECT_EQ(intro->GetPageCount(), 2);
  EXPECT_STREQ(intro->GetPageText(1)->GetText().CStr(), "The owner is gone.");
  EXPECT_EQ(State("AfterIntro"), 1) << "armed, held by the intro";
  EXPECT_EQ(State("TutStart"), 0);
  EXPECT_FALSE(Tutorial().IsActive());

  // Skip adds the last page, ends the intro and the layer fades out; then the level goes on.
  Click(TPoint{100, 720});
  EXPECT_EQ(intro->GetPageCount(), 3);
  EXPECT_FALSE(intro->IsRunning());
  EXPECT_TRUE(rig_->level.MiniGameShown()) << "still fading out";
  EXPECT_EQ(State("AfterIntro"), 1);
  Ticks(600);
  EXPECT_FALSE(rig_->level.MiniGameShown());
  WaitStep();
  EXPECT_EQ(State("AfterIntro"), 2);
  EXPECT_EQ(State("TutStart"), 2);
  EXPECT_TRUE(Tutorial().IsActive());
  EXPECT_STREQ(Tutorial().GetFileName().CStr(), "levels/talk/tut_start.txt");
  shot = Shot();
  EXPECT_NE(At(shot, 512, 384), 0x182040u) << "the intro is gone";
}

// Yes keeps the tutorial on and its steps follow; No turns it off, so the later steps start nothing.
// Either answer is in the profiles file at once.
class OpeningQuestion : public OverlayLevel, public ::testing::WithParamInterface<bool> {};

TEST_P(OpeningQuestion, WritesTheSavedProfileFlag) {
  const bool yes = GetParam();
  SkipIntro();
  WaitStep();
  Ticks(600);
  const std::vector<uint32_t> shot = Shot();
  EXPECT_EQ(At(shot, 256, 300), 0xD0E0F0u) << "the question's window";
  EXPECT_EQ(At(shot, 422 + 130 - 20, 300 - 20), 0x608040u) << "the no button";
  EXPECT_EQ(State("TutCoin"), 1) << "held while the question shows";
  Ticks(1000);
  EXPECT_EQ(State("TutCoin"), 1);
  EXPECT_EQ(State("FindCoin"), 1);

  Answer(yes);
  EXPECT_EQ(TZRProfileManager::Get().GetCurrent().tutorialFlag, yes ? 1 : 0);
  TZRProfileManager saved;
  ASSERT_EQ(saved.Load(), TZRProfileManager::ELoad::kLoaded) << "the answer wrote the profiles file";
  ASSERT_EQ(saved.FindIndex("Tess"), 0);
  EXPECT_EQ(saved.GetProfile(0)->tutorialFlag, yes ? 1 : 0);

  WaitStep();
  EXPECT_EQ(State("TutCoin"), 2);
  if (yes) {
    ASSERT_TRUE(Tutorial().IsActive());
    EXPECT_EQ(Tutorial().GetStep().type, TYPE_CLICK_OBJ);
    EXPECT_STREQ(Tutorial().GetMessageText()->GetText().CStr(), "Click the coin");
    Ticks(400);
    Click(TPoint{600, 500});
    EXPECT_TRUE(Tutorial().IsShowing()) << "a click on nothing in particular";
  } else {
    EXPECT_FALSE(Tutorial().IsActive()) << "no step after the answer no";
  }
  FindCoin();
  EXPECT_FALSE(Tutorial().IsActive());
  EXPECT_TRUE(Dialog().IsOpen()) << "the level goes on to the conversation";
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, OpeningQuestion, ::testing::Bool());

TEST_F(OverlayLevel, ConversationsOfBothFormsHoldTheLevelPageByPage) {
  SkipIntro();
  Answer(false);
  FindCoin();
  EXPECT_EQ(State("TalkButler"), 2);
  ASSERT_TRUE(Dialog().IsOpen());
  EXPECT_EQ(Dialog().GetForm(), TZRDialog::kXmlForm);
  EXPECT_STREQ(Dialog().GetFileName().CStr(), "levels/talk/butler.xml");
  ASSERT_EQ(sound.started.back(), "audio/voice/butler1.ogg");
  const TZRSoundId voice = Dialog().GetPages()[0].phrases[0].sound;

  WaitNext();
  EXPECT_EQ(Dialog().GetIndex(), 0);
  EXPECT_STREQ(Dialog().GetPhraseText(0)->GetText().CStr(), "Good evening.");
  std::vector<uint32_t> shot = Shot();
  EXPECT_EQ(At(shot, 140, 380), 0x6040A0u) << "the butler's portrait";
  EXPECT_TRUE(Near(At(shot, 760, 450), 0x182818u)) << std::hex << At(shot, 760, 450) << ": the half-dark backdrop";
  // Clicks beside Next do nothing, and the logic waits however long the page stays.
  Click(TPoint{640 + 60, 600});
  Ticks(3000);
  EXPECT_EQ(Dialog().GetIndex(), 0);
  EXPECT_EQ(State("TalkMaid"), 1);
  EXPECT_EQ(State("AfterTalk"), 0);

  Click(Dialog().GetNextPosition());
  EXPECT_EQ(sound.stops, std::vector<TZRSoundId>{voice}) << "Next stops the page's own voice";
  EXPECT_EQ(sound.started.back(), "assets/audio/sfx/next.ogg");
  WaitNext();
  EXPECT_EQ(Dialog().GetIndex(), 1);
  EXPECT_EQ(Dialog().GetNextPosition(), TPoint(640, 560));
  Click(Dialog().GetNextPosition());
  Ticks(1000);

  // The last page closed the panel; the logic went on to the text form (and its tutorial step).
  EXPECT_EQ(State("TalkMaid"), 2);
  ASSERT_TRUE(Dialog().IsOpen());
  EXPECT_EQ(Dialog().GetForm(), TZRDialog::kTextForm);
  EXPECT_EQ(Dialog().GetLines().size(), 2u);
  EXPECT_EQ(sound.started.back(), "audio/voice/maid1.ogg");
  WaitNext();
  EXPECT_STREQ(Dialog().GetUpperText()->GetText().CStr(), "Who is there?");
  EXPECT_STREQ(Dialog().GetLowerText()->GetText().CStr(), "Only me.");
  shot = Shot();
  EXPECT_EQ(At(shot, 45, 100), 0x40A060u) << "the upper speaker's portrait, left";
  EXPECT_EQ(At(shot, 795, 700), 0x6040A0u) << "the lower speaker's portrait, right";
  Click(Dialog().GetNextPosition());
  WaitNext();
  EXPECT_EQ(Dialog().GetIndex(), 1);
  EXPECT_STREQ(Dialog().GetLowerText()->GetText().CStr(), "") << "a step with no lower speaker";
  EXPECT_EQ(State("AfterTalk"), 1);
  Click(Dialog().GetNextPosition());
  Ticks(1000);
  EXPECT_FALSE(Dialog().IsOpen());
  EXPECT_EQ(State("AfterTalk"), 2);
}

// The tutorial has every click first, but leaves them to an open conversation: a step over the
// conversation's Next button does not swallow the click that leads the conversation on.
TEST_F(OverlayLevel, AStepOverAnOpenConversationLeavesItsClicksToTheConversation) {
  SkipIntro();
  Answer(true);
  FindCoin();
  ASSERT_TRUE(Dialog().IsOpen());
  for (int page = 0; page < 2; ++page) {
    WaitNext();
    Click(Dialog().GetNextPosition());
    Ticks(1000);
  }
  ASSERT_EQ(Dialog().GetForm(), TZRDialog::kTextForm);
  ASSERT_TRUE(Tutorial().IsActive());
  EXPECT_STREQ(Tutorial().GetFileName().CStr(), "levels/talk/tut_talk.txt");
  WaitNext();
  EXPECT_EQ(Dialog().GetNextPosition(), TPoint(462, 710)) << "under the step's window";
  Click(Dialog().GetNextPosition());
  EXPECT_TRUE(Tutorial().IsShowing());
  WaitNext();
  EXPECT_EQ(Dialog().GetIndex(), 1);
  Click(Dialog().GetNextPosition());
  Ticks(1000);
  EXPECT_FALSE(Dialog().IsOpen());
  EXPECT_EQ(State("AfterTalk"), 1) << "held by the step";
  Click(TPoint{462, 710});
  WaitStepOut();
  Tick();
  EXPECT_EQ(State("AfterTalk"), 2);
}

// Steps that wait for what the panel never reports (the case, the camera button) end all the same:
// the first by a click on its window, the second by itself after its time, each said in the log.
TEST_F(OverlayLevel, StepsOnUnreportedEventsEndByAClickOrByTime) {
  TDebugLogCapture log;
  SkipIntro();
  Answer(true);
  FindCoin();
  for (int page = 0; page < 4; ++page) {
    WaitNext();
    Click(Dialog().GetNextPosition());
    Ticks(1000);
  }
  Click(TPoint{462, 710});
  WaitStepOut();
  ASSERT_FALSE(Dialog().IsOpen());

  WaitStep();
  ASSERT_EQ(State("TutCase"), 2);
  ASSERT_TRUE(Tutorial().IsActive());
  EXPECT_EQ(Tutorial().GetStep().type, TYPE_CASE);
  Ticks(400);
  Click(TPoint{700, 500});
  Ticks(1000);
  EXPECT_TRUE(Tutorial().IsShowing()) << "a click beside the window";
  Click(TPoint{422, 150});
  WaitStepOut();
  WaitStep();

  ASSERT_EQ(State("TutPhoto"), 2);
  ASSERT_TRUE(Tutorial().IsActive());
  EXPECT_EQ(Tutorial().GetStep().type, TYPE_INT_PHOTO);
  const uint32_t shown = now;
  while (Tutorial().IsShowing() && now - shown < 30000) Tick();
  EXPECT_GT(now - shown, TZRTutorial::kUnreportedEventTimeoutMs - 500);
  EXPECT_LT(now - shown, TZRTutorial::kUnreportedEventTimeoutMs + 200);
  EXPECT_EQ(State("Finish"), 1) << "held until the step has ended";
  WaitStepOut();
  Tick();
  EXPECT_EQ(State("Finish"), 2);
  EXPECT_TRUE(rig_->Saw("mainmenu"));

  int started = 0, ended = 0;
  for (const std::string& line : log.Lines()) {
    if (line.find("levels/talk/tut_") != 0) continue;
    if (line.find("ends after 20000 ms") != std::string::npos) ++started;
    if (line.find("nothing ended the step within 20000 ms") != std::string::npos) {
      EXPECT_EQ(line.find("levels/talk/tut_photo.txt"), 0u) << line;
      ++ended;
    }
  }
  EXPECT_EQ(started, 2) << "both steps say at their start how they end";
  EXPECT_EQ(ended, 1);
}

// A mini-game named "Phone" is drawn in the layer under the conversation panel, and the interface
// panel is drawn once more over it, besides its own place in the frame.
TEST_F(OverlayLevel, ThePanelIsDrawnAgainOverThePhoneMiniGame) {
  auto phone = std::make_shared<Probe>();
  Games().Register("Phone", phone);
  // Each panel draw notes whether the phone was drawn before it in this frame.
  std::vector<bool> panelDraws;
  rig_->level.Host().panel.draw = [&] { panelDraws.push_back(!phone->draws.empty()); };
  Games().Activate("Phone", true);
  Frame(kField, [&] { window_->Draw(); });
  EXPECT_EQ(phone->draws.size(), 1u);
  EXPECT_EQ(panelDraws, (std::vector<bool>{true, true})) << "over the phone, then in its own place";
  // Any other mini-game has the panel drawn in its own place only.
  panelDraws.clear();
  Games().Activate("Intro", true);
  Frame(kField, [&] { window_->Draw(); });
  EXPECT_EQ(panelDraws.size(), 1u);
}

// A step that waits for a close-up to be closed, shown over the hall (a full scene): it would hold
// the level for good, so it ends at once, and a game saved while it showed does not bring it back.
TEST_F(OverlayLevel, ACloseUpStepOverAFullSceneDoesNotFreezeTheLevel) {
  File("levels/talk/tut_coin.txt", "TYPE_CLOSE_PLACE,tut_coin,422,200,200,582");
  SkipIntro();
  Answer(true);
  WaitStep();
  Tick();
  EXPECT_EQ(State("TutCoin"), 2);
  EXPECT_FALSE(Tutorial().IsShowing());
  FindCoin();
  EXPECT_TRUE(Dialog().IsOpen()) << "the level went on";

  Tutorial().Load("levels/talk/tut_coin.txt");
  SaveAndRestore();
  Tick();
  EXPECT_FALSE(Tutorial().IsShowing());
  WaitStepOut();
  EXPECT_FALSE(Tutorial().IsActive());
}

}  // namespace
}  // namespace overlaytest

namespace overlaytest {
namespace {

// A save made while an overlay shows brings that overlay back in the restored level, at once and at
// the same page, and the level goes on from there.
TEST_F(OverlayLevel, ASaveInsideEachOverlayBringsItBack) {
  Ticks(700);
  ASSERT_TRUE(Intro()->IsRunning());
  SaveAndRestore();
  EXPECT_FLOAT_EQ(Games().GetAlpha(), 1.0f) << "the intro again, at once";
  EXPECT_TRUE(Intro()->IsRunning());
  EXPECT_EQ(State("StartIntro"), 2);
  Tick();
  EXPECT_EQ(Intro()->GetPageCount(), 1);
  Click(TPoint{100, 720});
  ASSERT_TRUE(rig_->level.MiniGameShown());
  SaveAndRestore();
  EXPECT_FALSE(Intro()->IsRunning()) << "an intro skipped just before the save is not shown again";
  Ticks(600);

  WaitStep();
  ASSERT_TRUE(Tutorial().GetStep().question);
  SaveAndRestore();
  ASSERT_TRUE(Tutorial().IsActive());
  EXPECT_STREQ(Tutorial().GetFileName().CStr(), "levels/talk/tut_start.txt");
  EXPECT_TRUE(Tutorial().GetStep().question);
  EXPECT_FALSE(rig_->level.MiniGameShown()) << "the finished intro stays finished";
  Ticks(400);
  EXPECT_EQ(State("TutCoin"), 1);
  Answer(false);
  FindCoin();

  WaitNext();
  Click(Dialog().GetNextPosition());
  WaitNext();
  ASSERT_EQ(Dialog().GetIndex(), 1);
  SaveAndRestore();
  ASSERT_TRUE(Dialog().IsOpen());
  EXPECT_STREQ(Dialog().GetFileName().CStr(), "levels/talk/butler.xml");
  EXPECT_EQ(Dialog().GetIndex(), 1);
  EXPECT_FLOAT_EQ(Dialog().GetAlpha(), 1.0f);
  EXPECT_FALSE(Tutorial().IsActive());
  Tick();
  Ticks(1000);
  EXPECT_EQ(State("TalkMaid"), 1) << "held by the restored conversation";
  Click(Dialog().GetNextPosition());
  Ticks(1000);
  EXPECT_EQ(State("TalkMaid"), 2);
  EXPECT_EQ(Dialog().GetForm(), TZRDialog::kTextForm);
}

}  // namespace
}  // namespace overlaytest
