// The fade window's steps and closes, the loading window's loader steps and the logo's close.
#include "core/base/debuglog.h"
#include "core/ui/twindowanim.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/screens/tzrloadingwindow.h"
#include "game/shell/screens/tzrlogowindow.h"
#include "screens_fixture.h"
#include "tests/support/drawrecorder.h"

namespace screentest {
namespace {

class FadeTest : public ScreenTest {
 protected:
  // One animation step of the window after ms have passed.
  void Step(TWindow* w, uint32_t ms = 16) {
    now += ms;
    w->OnTaskAnimate();
  }
  // A level is loaded for a stored player only.
  void PlayerChosen() {
    ASSERT_TRUE(TZRProfileManager::Get().Add("Tester"));
    ASSERT_TRUE(TZRProfileManager::Get().SelectByName("Tester"));
  }
  // The loading windows built from now on drive this loader.
  void UseLoadingHost(const TZRLoadingHost& host) {
    manager->RegisterWindowType("LoadingWindow", [host] { return std::make_unique<TZRLoadingWindow>(host); });
  }
};

TEST_F(FadeTest, FadesInOverAboutTwentyOneStepsAndClampsAStall) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(f->GetAlphaStep(), 3.0f);
  int steps = 0;
  while (f->GetAlpha() < 1.0f && steps < 100) {
    Step(f);
    ++steps;
  }
  EXPECT_EQ(steps, 21);
  EXPECT_EQ(f->GetAlpha(), 1.0f);  // the target exactly, so the "fully shown" tests hold

  // A long stall moves the fade no more than a tenth of a second does.
  f->CloseWithFade("gClosed = true");
  Step(f, 5000);
  EXPECT_NEAR(f->GetAlpha(), 0.7f, 1e-5);
  // The fade-out goes on down from where the stall left it.
  Step(f);
  EXPECT_LT(f->GetAlpha(), 0.7f);
}

// A redraw is asked for while the fade moves; once shown, a window standing still asks for none.
TEST_F(FadeTest, AFadedInWindowAsksForNoRedrawWhileItStandsStill) {
  drawrecorder::TDrawRecorderScope scope;
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  ASSERT_NE(f, nullptr);
  TWindowManager* manager = GetWindowManager();
  ASSERT_NE(manager, nullptr);
  auto asks = [&] {
    manager->UpdateFrame();  // draws and takes back a redraw asked for before
    manager->Invalidate();
    now += 100;
    manager->UpdateFrame();
    EXPECT_FALSE(manager->IsRedrawNeeded());
    Step(f);
    return manager->IsRedrawNeeded();
  };
  EXPECT_TRUE(asks()) << "fading in";
  for (int i = 0; i < 30; ++i) Step(f);
  ASSERT_EQ(f->GetAlpha(), 1.0f);
  EXPECT_FALSE(asks()) << "shown";
  f->CloseWithFade("gClosed = true");
  EXPECT_TRUE(asks()) << "fading out";
}

// Shown and standing still, a fade window's timer rests (the loop need not wake for it) until a
// close starts the next fade; the logo's rests until its closing time.
TEST_F(FadeTest, AShownWindowsTimerRestsUntilTheNextFade) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  ASSERT_NE(f, nullptr);
  TWindowAnim* animation = f->GetAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->GetInterval(), TGUI_FadeWindow::kStepMs);
  for (int i = 0; i < 30; ++i) Step(f);
  ASSERT_EQ(f->GetAlpha(), 1.0f);
  EXPECT_EQ(animation->DueIn(), TTask::kNeverDue);
  f->CloseWithFade("gClosed = true");
  EXPECT_EQ(animation->GetInterval(), TGUI_FadeWindow::kStepMs);
  EXPECT_EQ(animation->DueIn(), uint32_t(TGUI_FadeWindow::kStepMs));
  Step(f);
  EXPECT_LT(f->GetAlpha(), 1.0f);
  manager->PopModal();

  Build("LogoWindow{ name = 'logo', w = 1024, h = 768 }");
  auto* logo = Find<TZRLogoWindow>("logo");
  ASSERT_NE(logo, nullptr);
  const uint32_t built = now;
  for (int i = 0; i < 25; ++i) Step(logo);
  ASSERT_EQ(logo->GetAlpha(), 1.0f);
  const uint32_t due = logo->GetAnimation()->DueIn();
  EXPECT_EQ(now + due, built + TZRLogoWindow::kShowMs + 1);
  EXPECT_TRUE(texts.empty());
  Step(logo, due);
  EXPECT_EQ(texts, (std::vector<std::string>{"CloseFade('logo','CloseWindow()')"}));
}

TEST_F(FadeTest, AClosingDuringTheFadeInTurnsBackFromTheAlphaReached) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  Step(f, 50);
  Step(f, 50);
  ASSERT_NEAR(f->GetAlpha(), 0.3f, 1e-5);
  f->CloseWithFade("gClosed = true");
  Step(f, 50);
  EXPECT_NEAR(f->GetAlpha(), 0.15f, 1e-5);
}

// The snapshot of the screen below covers the window fully before the first step, is gone once
// the window is shown, and comes back as the window fades out.
TEST_F(FadeTest, TheSnapshotCoversTheWindowWhileItFades) {
  drawrecorder::TDrawRecorderScope scope;
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  ASSERT_NE(f, nullptr);
  auto drawn = [&] {
    scope.Recorder().draws.clear();
    scope.Renderer().BeginDraw(false);
    f->PostDraw();
    scope.Renderer().EndDraw(true);
    return scope.Recorder().draws;
  };
  std::vector<drawrecorder::TRecordedDraw> draws = drawn();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Alpha(), 255);
  for (int i = 0; i < 30; ++i) Step(f);
  EXPECT_TRUE(drawn().empty());
  f->CloseWithFade("gClosed = true");
  Step(f, 50);
  draws = drawn();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NEAR(draws[0].Alpha(), 38, 1);  // 0.15 of 255
}

TEST_F(FadeTest, AlphaStepComesFromTheStyle) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768, alphaStep = 6 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  Step(f, 50);
  EXPECT_NEAR(f->GetAlpha(), 0.3f, 1e-5);
}

TEST_F(FadeTest, PendingScriptRunsOnceAfterTheFadeOut) {
  RunTexts(true);
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  for (int i = 0; i < 30; ++i) Step(f);
  f->CloseWithFade("");  // ignored
  EXPECT_EQ(f->GetTarget(), 1.0f);
  f->CloseWithFade("gRuns = (gRuns or 0) + 1");
  for (int i = 0; i < 40; ++i) Step(f);
  EXPECT_EQ(Global("gRuns"), "1");
}

TEST_F(FadeTest, CloseAtOnceTwiceRunsOnlyTheSecondOnTheNextStep) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  Step(f);
  f->CloseAtOnce("first()");
  f->CloseAtOnce("second()");
  EXPECT_EQ(f->GetAlpha(), 0.0f);
  EXPECT_TRUE(texts.empty());
  Step(f);
  EXPECT_EQ(texts, (std::vector<std::string>{"second()"}));
}

TEST_F(FadeTest, InputIsSwallowedOnlyWhileFading) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  EXPECT_TRUE(f->OnMouseDown(TPoint(5, 5)));
  EXPECT_TRUE(f->OnMouseMove(TPoint(5, 5)));
  EXPECT_TRUE(f->OnChar(27));
  EXPECT_FALSE(f->OnChar('a'));
  for (int i = 0; i < 30; ++i) Step(f);
  EXPECT_FALSE(f->OnMouseDown(TPoint(5, 5)));
  EXPECT_FALSE(f->OnMouseMove(TPoint(5, 5)));
  EXPECT_FALSE(f->OnChar(27));
}

TEST_F(FadeTest, CloseFadeFindsFadeWindowsOnlyAndHonoursAtOnce) {
  Build("FadeWindow{ name = 'f', w = 1024, h = 768 }, Window{ name = 'plain', w = 10, h = 10 }");
  auto* f = Find<TGUI_FadeWindow>("f");
  ws->DoLuaString("CloseFade('nobody','x()') CloseFade('plain','x()') CloseFade()");
  EXPECT_EQ(f->GetTarget(), 1.0f);
  ws->DoLuaString("CloseFade('f','CloseWindow()')");
  EXPECT_EQ(f->GetTarget(), 0.0f);
  ws->DoLuaString("CloseFade('f','done()','true')");
  EXPECT_EQ(f->GetAlpha(), 0.0f);
  EXPECT_EQ(f->GetPendingScript(), TString("done()"));
}

// A loader of n steps; counts the calls.
struct FakeLevel {
  int steps;
  int calls = 0;
  bool LoadStep() { return ++calls >= steps; }
};

TEST_F(FadeTest, LoadingWindowLoadsWhileShownAndAsksForThePlayFieldOnce) {
  PlayerChosen();
  for (int levelSteps : {1, 5}) {
    FakeLevel level{levelSteps};
    int sandglassRuns = 0;  // ticks the sandglass still plays after the level is in
    TZRLoadingHost host;
    host.loadStep = [&] { return level.LoadStep(); };
    host.sandglassPlays = [&] { return sandglassRuns-- > 0; };
    UseLoadingHost(host);
    ClearTexts();
    Build("LoadingWindow{ name = 'loading', w = 1024, h = 768 }");
    auto* w = Find<TZRLoadingWindow>("loading");
    ASSERT_NE(w, nullptr);
    // Nothing loads while the window fades in.
    for (int i = 0; i < 20; ++i) Step(w);
    EXPECT_EQ(level.calls, 0);
    Step(w);
    EXPECT_EQ(w->GetAlpha(), 1.0f);
    EXPECT_EQ(level.calls, 1);
    for (int i = 0; i < 50; ++i) Step(w);
    EXPECT_EQ(texts, (std::vector<std::string>{"ShowGameWindow();"})) << levelSteps << " steps";
    EXPECT_EQ(w->GetShowCount(), 1);
    // Faded out by the scripts: no further loader steps.
    w->CloseWithFade("CloseWindow()");
    const int calls = level.calls;
    for (int i = 0; i < 3; ++i) Step(w);
    EXPECT_EQ(level.calls, calls);
    manager->PopModal();
  }
}

TEST_F(FadeTest, LoadingWindowWaitsForTheSandglassRunToEnd) {
  PlayerChosen();
  FakeLevel level{2};
  int playing = 6;
  TZRLoadingHost host;
  host.loadStep = [&] { return level.LoadStep(); };
  host.sandglassPlays = [&] { return playing > 0; };
  UseLoadingHost(host);
  Build("LoadingWindow{ name = 'loading', w = 1024, h = 768 }");
  auto* w = Find<TZRLoadingWindow>("loading");
  for (int i = 0; i < 25; ++i) Step(w);
  EXPECT_TRUE(texts.empty());  // loaded, but the sandglass still runs
  playing = 0;
  Step(w);
  Step(w);
  EXPECT_EQ(texts, (std::vector<std::string>{"ShowGameWindow();"}));
  // A new load (the loader starts again) may ask again, once.
  level.calls = 0;
  Step(w);
  Step(w);
  Step(w);
  EXPECT_EQ(texts.size(), 2u);
}

TEST_F(FadeTest, LogoClosesAfterFourSecondsOrAtAClickOnceShown) {
  Build("LogoWindow{ name = 'logo', w = 1024, h = 768 }");
  auto* logo = Find<TZRLogoWindow>("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_TRUE(logo->ClosesByTime());
  // A click while it fades in does nothing.
  EXPECT_FALSE(logo->OnMouseDown(TPoint(10, 10)));
  EXPECT_TRUE(texts.empty());
  for (int i = 0; i < 25; ++i) Step(logo);
  EXPECT_TRUE(texts.empty());
  Step(logo, 4000);
  EXPECT_EQ(texts, (std::vector<std::string>{"CloseFade('logo','CloseWindow()')"}));
  manager->PopModal();

  ClearTexts();
  Build("LogoWindow{ name = 'logo', w = 1024, h = 768, closeByTime = false }");
  logo = Find<TZRLogoWindow>("logo");
  for (int i = 0; i < 25; ++i) Step(logo);
  Step(logo, 10000);
  EXPECT_TRUE(texts.empty());  // stays until clicked
  logo->OnMouseDown(TPoint(10, 10));
  EXPECT_EQ(texts, (std::vector<std::string>{"CloseFade('logo','CloseWindow()')"}));
}

// Without a stored player nothing is loaded: the window says so in the log and goes again.
TEST_F(FadeTest, LoadingWindowStartsNoLevelWithoutAStoredPlayer) {
  FakeLevel level{1};
  TZRLoadingHost host;
  host.loadStep = [&] { return level.LoadStep(); };
  UseLoadingHost(host);
  TDebugLogCapture log;
  Build("LoadingWindow{ name = 'loading', w = 1024, h = 768 }");
  auto* w = Find<TZRLoadingWindow>("loading");
  for (int i = 0; i < 40; ++i) Step(w);
  EXPECT_EQ(level.calls, 0);
  EXPECT_TRUE(log.Contains("no stored player is current"));
  EXPECT_EQ(texts, (std::vector<std::string>{"CloseFade('loading','CloseWindow()','true');"})) << "it closes, once";
}

}  // namespace
}  // namespace screentest
