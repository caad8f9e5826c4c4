// The tutorial: the step file's fields, which reported events end which steps, the timed step, the
// opening question writing the profile's flag, clicks that pass on, and steps that would wait forever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/ttextlayout.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/text/leveltext.h"
#include "overlayfixture.h"

namespace overlaytest {
namespace {

// SetUp fills in the strings and the conversation hook before the host is handed over, and builds
// the window last. Tests then load a one-step file, drive frames with Update and move the
// fixture's clock by hand, so fades follow the frame times while time-outs follow the clock.
class TutorialTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    strings = {{"yes", "Yes"}, {"no", "No"}, {"tut_start", "Do you want tutorial hints?"}, {"tut_coins", "Coins"}};
    // The hook reads the member when it is called, so a test opens or closes a conversation in the
    // middle of a step by setting the flag.
    host.conversationOpen = [this] { return conversation; };
    tutorial.SetHost(host);
    tutorial.BuildWindow();
  }
  void Load(const std::string& line) { tutorial.Load(File("levels/tut.txt", line).c_str()); }
  // Frames of 0.1 s until the window has fully faded in.
  void Show() {
    // Five frames add up to 0.5 s of fading, but the clock stays where it is, so a step's duration
    // or time-out has not started to run down when Show returns.
    for (int i = 0; i < 5; ++i) tutorial.Update(0.1f);
  }
  // Runs the fade-out to its end and answers whether the step became inactive.
  bool Ends() {
    // Here the clock moves with the frames, 100 ms each for at most 500 ms, and the loop stops as
    // soon as the step is inactive.
    for (int i = 0; i < 5 && tutorial.IsActive(); ++i) {
      now += 100;
      tutorial.Update(0.1f);
    }
    return !tutorial.IsActive();
  }

  TZRTutorial tutorial;
  bool conversation = false;
};

TEST_F(TutorialTest, StepLineFieldsWithDefaultsAndTheLastValidLineWins) {
  // The fields in order: type with an optional value after the equals sign, text key, window x and
  // y, arrow x and y, arrow angle.
  Load("TYPE_CLICK_OBJ=coin1,tut_coins,422,200,240,560,2.36\n");
  STutorialStep step = tutorial.GetStep();
  EXPECT_EQ(step.type, TYPE_CLICK_OBJ);
  EXPECT_EQ(std::string(step.value.CStr()), "coin1");
  EXPECT_EQ((std::vector<int>{step.windowX, step.windowY, step.arrowX, step.arrowY}),
            (std::vector<int>{422, 200, 240, 560}));
  EXPECT_FLOAT_EQ(step.arrowAngle, 2.36f);
  EXPECT_FALSE(step.question);
  EXPECT_EQ(std::string(tutorial.GetMessageText()->GetText().CStr()), "Coins");
  EXPECT_TRUE(tutorial.IsActive() && tutorial.IsShowing());
  // The step counts as showing from the moment it is loaded, yet its alpha is still 0 because no
  // frame has passed.
  EXPECT_EQ(tutorial.GetAlpha(), 0.0f);

  // Unknown type names give no type; short lines are refused, so the earlier line stays the step.
  Load("TYPE_CASE,tut_coins,1,2\nNOPE,tut_start,422,300\nTYPE_BUG,tut_coins,5\n\n");
  // The step was taken by value, so it must be fetched again after the second Load.
  step = tutorial.GetStep();
  // The NOPE line has the four fields a step needs and wins with type none; the TYPE_BUG line
  // after it has three and is refused.
  EXPECT_EQ(step.type, TYPE_NONE);
  // The text key tut_start makes a step a question; tut_coins above did not.
  EXPECT_TRUE(step.question);
  EXPECT_EQ(step.arrowX, STutorialStep::kNoArrow);
  EXPECT_EQ(step.arrowY, STutorialStep::kNoArrow);
  EXPECT_EQ(step.arrowAngle, 0.0f);
  EXPECT_EQ(std::string(tutorial.GetFileName().CStr()), "levels/tut.txt");

  EXPECT_EQ(TutorialStepTypeFromName("TYPE_ANY_CLICK"), TYPE_ANY_CLICK);
  EXPECT_EQ(TutorialStepTypeFromName("TYPE_DISGUISE"), TYPE_DISGUISE);
  // Type names are matched with their case.
  EXPECT_EQ(TutorialStepTypeFromName("type_case"), TYPE_NONE);
}

struct NotifyCase {
  const char* line;
  int type;
  const char* name;
  // Whether the report is expected to end the step loaded from line.
  bool ends;
};

TEST_F(TutorialTest, NotifyEndsTheStepOfThatTypeAndValue) {
  // A step with a value ends on a report of that type carrying the same name. Without a value any
  // name will do: TYPE_CLICK_OBJ alone ends on Coin, TYPE_CLICK_OBJ=Key does not.
  const std::vector<NotifyCase> cases = {
      {"TYPE_CLICK_OBJ=Key,tut_coins,1,2", TYPE_CLICK_OBJ, "Key", true},
      {"TYPE_CLICK_OBJ=Key,tut_coins,1,2", TYPE_CLICK_OBJ, "Coin", false},
      {"TYPE_CLICK_OBJ,tut_coins,1,2", TYPE_CLICK_OBJ, "Coin", true},
      {"TYPE_CLICK_OBJ=Key,tut_coins,1,2", TYPE_INV_OBJ, "Key", false},
      {"TYPE_CASE,tut_coins,1,2", TYPE_CASE, "", true},
      {"TYPE_INT_HINT,tut_coins,1,2", TYPE_INT_HINT, "", true},
      {"TYPE_SILUETE,tut_coins,1,2", TYPE_INT_HINT, "", false},
      {"TYPE_PHOTO,tut_coins,1,2", TYPE_PHOTO, "", true},
      {"NONE,tut_coins,1,2", TYPE_NONE, "", true},
  };
  for (const NotifyCase& c : cases) {
    Load(c.line);
    tutorial.Notify(c.type, c.name);
    // IsShowing is checked rather than IsActive because an ended step stays active until its
    // window has faded out, and no frame runs here.
    EXPECT_EQ(!tutorial.IsShowing(), c.ends) << c.line << " notified " << c.type << " " << c.name;
  }
  tutorial.Reset();
  // The last row of the table shows that a step of type none ends on this very report, so the step
  // has to be reset first to test the inactive case.
  tutorial.Notify(TYPE_NONE, "");
  EXPECT_FALSE(tutorial.IsActive()) << "an inactive tutorial ignores reports";
}

TEST_F(TutorialTest, TimedStepEndsAfterItsDurationThenFadesOutInAThirdOfASecond) {
  Load("TYPE_TIME=3000,tut_coins,422,200");
  Show();
  EXPECT_EQ(tutorial.GetAlpha(), 1.0f);
  // The comparison is strict: 3000 ms elapsed leaves the step up, 3001 ms ends it. The zero-length
  // frame tests the clock without moving the fade.
  now += 3000;
  tutorial.Update(0.0f);
  EXPECT_TRUE(tutorial.IsShowing()) << "not more than 3000 ms yet";
  now += 1;
  tutorial.Update(0.1f);
  EXPECT_FALSE(tutorial.IsShowing());
  EXPECT_TRUE(tutorial.IsActive()) << "the level waits while the window fades";
  // With the 0.1 s of the frame that ended the step, 0.3 s of fading has passed, just short of a
  // third of a second. The next 0.1 s makes 0.4 s and finishes it.
  tutorial.Update(0.2f);
  EXPECT_TRUE(tutorial.IsActive());
  tutorial.Update(0.1f);
  EXPECT_FALSE(tutorial.IsActive());
}

TEST_F(TutorialTest, QuestionButtonsWriteTheTutorialFlag) {
  Load("NONE,tut_start,422,300");
  ASSERT_TRUE(tutorial.GetStep().question);
  // The 27 characters of "Do you want tutorial hints?" show that the key was replaced by its text.
  EXPECT_EQ(tutorial.GetMessageText()->GetText().Length(), 27);
  Show();
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(422, 300))) << "the window itself does not answer a question";
  EXPECT_TRUE(tutorial.IsShowing());
  // The No button is centred 130 pixels right of the window's x of 422, and Yes 74 pixels right of
  // it, at 496.
  tutorial.OnMouseMove(TPoint(552, 300));
  EXPECT_TRUE(tutorial.IsHoverNo());
  EXPECT_FALSE(tutorial.IsHoverYes());
  // A click 20 pixels off the centre in both directions still counts as No.
  EXPECT_TRUE(tutorial.OnMouseDown(TPoint(552 + 20, 300 - 20)));
  EXPECT_EQ(savedFlags, (std::vector<int>{0}));
  EXPECT_FALSE(tutorial.IsShowing());

  // The first answer ended the step, so it is loaded again for the other button. savedFlags keeps
  // the 0 from before, hence 0 followed by 1 below.
  Load("NONE,tut_start,422,300");
  Show();
  EXPECT_TRUE(tutorial.OnMouseDown(TPoint(496, 300)));
  EXPECT_EQ(savedFlags, (std::vector<int>{0, 1}));
  EXPECT_EQ(tutorialFlag, 1);
}

TEST_F(TutorialTest, ClicksOnTheWindowEndStepsAndOtherClicksPassOn) {
  Load("TYPE_INV_OBJ,tut_coins,422,200");
  Show();
  // The return value tells the caller whether the click was used up; false lets it go on to the
  // level.
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(100, 600))) << "a click beside the window is the field's";
  EXPECT_TRUE(tutorial.IsShowing());
  conversation = true;
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(422, 200))) << "refused under an open conversation";
  EXPECT_TRUE(tutorial.IsShowing());
  conversation = false;
  // The window reaches at least 160 pixels to the right of its centre, so this click still lands
  // on it.
  EXPECT_TRUE(tutorial.OnMouseDown(TPoint(422 + 160, 200)));
  EXPECT_FALSE(tutorial.IsShowing());
  // One frame of 0.1 s leaves the window partly faded, which is the state the next click is meant
  // to meet.
  tutorial.Update(0.1f);
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(100, 600)));
  EXPECT_FALSE(tutorial.IsShowing()) << "a fading step does not come back";

  Load("TYPE_ANY_CLICK,tut_coins,422,200");
  Show();
  // Two separate results: the step ends, and the click is still reported as unused so that it also
  // acts in the room.
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(100, 600))) << "the click goes on to the play field";
  EXPECT_FALSE(tutorial.IsShowing());

  Load("TYPE_CLOSE_PLACE,tut_coins,422,200");
  Show();
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(422, 200)));
  EXPECT_TRUE(tutorial.IsShowing()) << "the rooms report this one; only its event ends it";
}

TEST_F(TutorialTest, StepsWaitingForEventsTheGameNeverReportsCannotHoldTheLevel) {
  for (const char* line : {"TYPE_CASE,tut_coins,422,200", "TYPE_INT_PHOTO,tut_coins,422,200"}) {
    Load(line);
    Show();
    EXPECT_TRUE(tutorial.OnMouseDown(TPoint(422, 200))) << line << ": its window click ends it";
    EXPECT_TRUE(Ends()) << line;

    // The click above ended the step, so the same line is loaded again to reach the time-out with
    // no click at all.
    Load(line);
    Show();
    // Strict again: at exactly the time-out the step still shows, and one more millisecond ends
    // it.
    now += TZRTutorial::kUnreportedEventTimeoutMs;
    tutorial.Update(0.1f);
    EXPECT_TRUE(tutorial.IsShowing()) << line;
    now += 1;
    tutorial.Update(0.1f);
    EXPECT_FALSE(tutorial.IsShowing()) << line << ": ends by itself after the time-out";
  }
}

TEST_F(TutorialTest, TheTimeOutNoticeNamesTheLineOfTheStep) {
  TDebugLogCapture log;
  Load("TYPE_CASE,tut_coins,422,200\n\nTYPE_INT_PHOTO,tut_coins,422,200\nshort,line\n");
  EXPECT_TRUE(log.Contains("levels/tut.txt(3): this step's event may never come")) << "the last valid line is the step";
  EXPECT_TRUE(log.Contains("levels/tut.txt(4): a tutorial step needs"));
}

TEST_F(TutorialTest, ACloseUpStepWaitsInACloseUpAndEndsAtOnceElsewhere) {
  bool closeUp = true;
  host.inCloseUp = [&closeUp] { return closeUp; };
  // The host is handed over again after the close-up hook has been added.
  tutorial.SetHost(host);
  Load("TYPE_CLOSE_PLACE,tut_coins,422,200,200,582");
  Show();
  EXPECT_TRUE(tutorial.IsShowing()) << "in a close-up it waits for the close button";
  tutorial.Notify(TYPE_CLOSE_PLACE, "");
  EXPECT_TRUE(Ends());

  closeUp = false;
  TDebugLogCapture log;
  Load("TYPE_CLOSE_PLACE,tut_coins,422,200,200,582");
  // A single frame of 10 ms is enough, so it is the room check that ends this step and not a
  // time-out.
  tutorial.Update(0.01f);
  EXPECT_FALSE(tutorial.IsShowing());
  EXPECT_TRUE(Ends());
  EXPECT_TRUE(log.Contains("levels/tut.txt: the step waits for a close-up to be closed, but the room shown is no "
                           "close-up; it ends"));
}

TEST_F(TutorialTest, PositionsOutOfReachAreBoundedAtReadingAndLogged) {
  TDebugLogCapture log;
  // The two x values are the ends of the 32-bit range; each is brought to the nearer bound, 16384
  // or -16384.
  Load("NONE,a,2147483647,0,-2147483648,5");
  EXPECT_EQ(tutorial.GetStep().windowX, kMaxFilePixels);
  EXPECT_EQ(tutorial.GetStep().arrowX, -kMaxFilePixels);
  EXPECT_TRUE(log.Contains("levels/tut.txt(1): window x 2147483647 is outside -16384..16384; taken as 16384"));
  EXPECT_TRUE(log.Contains("levels/tut.txt(1): arrow x -2147483648 is outside -16384..16384; taken as -16384"));
  // The bounded step now goes through fading, mouse handling and drawing. Nothing is compared
  // afterwards: these calls only have to get through with such positions.
  Show();
  tutorial.OnMouseMove(TPoint(10, 10));
  tutorial.OnMouseDown(TPoint(10, 10));
  Frame(0xFF000000u, [&] { tutorial.Draw(); });
}

// Built on OverlayTest because the image has to be gone before BuildWindow runs, while
// TutorialTest builds its window in SetUp.
TEST_F(OverlayTest, TutorialStepsThatOnlyAMissingImageCouldEndEndByTime) {
  std::filesystem::remove(folder / "assets" / "interface" / "tutorial" / "button_up.png");
  // The paths found earlier are dropped and the folder is scanned anew, so that the removed
  // picture is really missed.
  ClearAssetPaths();
  Rescan();
  strings = {{"tut_start", "Tutorial?"}};
  TZRTutorial tutorial;
  tutorial.SetHost(host);
  tutorial.BuildWindow();
  tutorial.Load(File("levels/tut.txt", "NONE,tut_start,422,300").c_str());
  for (int i = 0; i < 5; ++i) tutorial.Update(0.1f);
  // This is where Yes sits in the question test. Without the button picture the click finds
  // nothing to answer.
  EXPECT_FALSE(tutorial.OnMouseDown(TPoint(496, 300)));
  now += TZRTutorial::kUnreportedEventTimeoutMs;
  tutorial.Update(0.1f);
  EXPECT_TRUE(tutorial.IsShowing());
  now += 1;
  tutorial.Update(0.1f);
  EXPECT_FALSE(tutorial.IsShowing());
  EXPECT_TRUE(savedFlags.empty()) << "no answer is made up";

  tutorial.Load(File("levels/tut.txt", "NONE,tut_coins,422,200").c_str());  // its window is there
  for (int i = 0; i < 5; ++i) tutorial.Update(0.1f);
  // The same wait that ended the question, passed in one jump, leaves this step up because the
  // player can still click it away.
  now += TZRTutorial::kUnreportedEventTimeoutMs + 1;
  tutorial.Update(0.1f);
  EXPECT_TRUE(tutorial.IsShowing()) << "a click on the window ends it, so it does not time out";
}

// With no step before it, a file that cannot be read or holds no step opens no window: the level
// goes on, and the log says why nothing showed.
TEST_F(TutorialTest, AFirstStepThatCannotBeReadOpensNoWindow) {
  const struct {
    const char* file;
    const char* content;  // null: no such file
    const char* log;
  } cases[] = {
      {"levels/missing.txt", nullptr, "levels/missing.txt: the tutorial file cannot be read; no tutorial step shows"},
      {"levels/empty.txt", "", "levels/empty.txt: the tutorial file holds no step; nothing shows"},
      {"levels/short.txt", "NONE,tut_start\n", "levels/short.txt: the tutorial file holds no step; nothing shows"},
  };
  for (const auto& c : cases) {
    // A new tutorial for each case, since one that has already held a step would bring that step
    // back when a load fails.
    TZRTutorial fresh;
    fresh.SetHost(host);
    fresh.BuildWindow();
    const std::string name = c.content ? File(c.file, c.content) : c.file;
    TDebugLogCapture log;
    fresh.Load(name.c_str());
    EXPECT_FALSE(fresh.IsActive()) << c.file;
    EXPECT_FALSE(fresh.IsShowing()) << c.file;
    EXPECT_TRUE(log.Contains(c.log)) << c.file;
  }
}

TEST_F(TutorialTest, AMissingFileKeepsThePreviousStepAndStillOpens) {
  Load("TYPE_BUG,tut_coins,10,20");
  Show();
  tutorial.Notify(TYPE_BUG, "");
  // The step must be fully over, so that an active tutorial below can only come from the failed
  // load reopening it.
  ASSERT_TRUE(Ends());
  TDebugLogCapture log;
  tutorial.Load("levels/missing.txt");
  ASSERT_EQ(log.Lines().size(), 1u);
  // Finding the text at position 0 means that the line begins with it.
  EXPECT_EQ(log.Lines()[0].find("levels/missing.txt: the tutorial file cannot be read"), 0u) << log.Lines()[0];
  EXPECT_TRUE(tutorial.IsActive());
  EXPECT_EQ(tutorial.GetStep().type, TYPE_BUG);
  EXPECT_EQ(tutorial.GetStep().windowX, 10);
  tutorial.Reset();
  // A second Reset in a row must be harmless, with the first having already cleared the step.
  tutorial.Reset();
  EXPECT_FALSE(tutorial.IsActive());
  tutorial.Load("levels/tut.txt");  // without its window the step still runs
  tutorial.Draw();
  EXPECT_TRUE(tutorial.IsActive());
}

}  // namespace
}  // namespace overlaytest
