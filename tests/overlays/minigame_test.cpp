// The mini-game manager with a probe mini-game and the intro: activation texts, the layer's fade
// and its two draw layers, mouse forwarding, and the intro's pages with Next and Skip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "game/play/overlays/tvlminigameintro.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "overlayfixture.h"

namespace overlaytest {
namespace {

class MiniGameTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    manager.SetHost(host);
    manager.Register("Intro", intro);
    manager.Register("Puzzle", puzzle);
  }
  // Draws both layers inside a frame, as the play field does.
  void DrawLayers() {
    TRenderer* r = Renderer();
    ASSERT_TRUE(r->BeginDraw(false));
    manager.Draw(true);
    manager.Draw(false);
    r->EndDraw(true);
  }

  TZRMiniGameManager manager;
  std::shared_ptr<Probe> intro = std::make_shared<Probe>();
  std::shared_ptr<Probe> puzzle = std::make_shared<Probe>();
};

TEST_F(MiniGameTest, ActivationTextNamesTheGameAndItsArgument) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Intro=", ""}, {"Intro", "Intro"}, {"Intro=a=b", "a=b"}};
  for (const auto& [text, argument] : cases) {
    manager.Activate(text.c_str(), false);
    EXPECT_EQ(intro->arguments.back(), argument) << text;
    EXPECT_EQ(std::string(manager.GetActivationText().CStr()), text);
  }
  EXPECT_FLOAT_EQ(manager.GetAlpha(), 0.001f);
  EXPECT_EQ(cursors.back(), 0);

  manager.Activate("Puzzle=7", false);
  EXPECT_EQ(manager.GetActive(), 1) << "a second activation switches at once";
  EXPECT_EQ(intro->releases, 0);
  manager.Activate("Taxi=1", true);
  EXPECT_EQ(manager.GetActive(), 1) << "an unknown name leaves the playing game";
  EXPECT_EQ(manager.GetAlpha(), 1.0f);
  EXPECT_EQ(std::string(manager.GetActivationText().CStr()), "Taxi=1");
}

TEST_F(MiniGameTest, LongActivationTextIsCutAtACharacterBoundary) {
  // 1022 bytes, then a two-byte character that would straddle the limit.
  const std::string text = "Intro=" + std::string(1016, 'x') + "\xC3\xA9" + "tail";
  manager.Activate(text.c_str(), false);
  const TString kept = manager.GetActivationText();
  EXPECT_EQ(kept.Length(), 1022);
  EXPECT_EQ(std::string(kept.CStr()), text.substr(0, 1022));
  EXPECT_EQ(std::string(CutUtf8("ab\xC3\xA9", 3).CStr()), "ab");
  EXPECT_EQ(std::string(CutUtf8("ab\xC3\xA9", 4).CStr()), "ab\xC3\xA9");
  EXPECT_EQ(std::string(CutUtf8("a\xE2\x82\xAC", 3).CStr()), "a");
}

TEST_F(MiniGameTest, LayerFadesInWhilePlayingAndOutAfterTheGameEnds) {
  manager.Activate("Puzzle", false);
  manager.Update(0.1f);
  EXPECT_FLOAT_EQ(manager.GetAlpha(), 0.201f);
  for (int i = 0; i < 5; ++i) manager.Update(0.1f);
  EXPECT_EQ(manager.GetAlpha(), 1.0f);
  puzzle->finish = true;
  manager.Update(0.1f);
  EXPECT_EQ(manager.GetActive(), -1);
  EXPECT_EQ(std::string(manager.GetActiveName().CStr()), "Puzzle") << "named until the fade-out is over";
  manager.Update(0.25f);
  EXPECT_FLOAT_EQ(manager.GetAlpha(), 0.5f);
  DrawLayers();
  EXPECT_EQ(puzzle->draws.back(), 0.5f) << "the last game is drawn with the falling alpha";
  manager.Update(0.3f);
  EXPECT_EQ(manager.GetAlpha(), 0.0f);
  EXPECT_EQ(manager.GetLast(), -1);
  EXPECT_EQ(manager.GetActiveName().Length(), 0);
  const size_t draws = puzzle->draws.size();
  DrawLayers();
  EXPECT_EQ(puzzle->draws.size(), draws) << "nothing is drawn at alpha 0";

  manager.Reset();
  EXPECT_EQ(intro->releases, 1);
  EXPECT_EQ(puzzle->releases, 1);
}

TEST_F(MiniGameTest, IntroDrawsAtFullAlphaOverBlackAndOthersWithTheFade) {
  manager.Activate("Intro", false);
  manager.Update(0.1f);
  DrawLayers();
  ASSERT_EQ(intro->draws.size(), 1u) << "drawn once, in the layer above the panel";
  EXPECT_EQ(intro->draws[0], 1.0f);
  EXPECT_TRUE(intro->drawnInOwnBlock[0]) << "inside the manager's block with the black rectangle";
  // The black rectangle (filled as the renderer fills, without blending) lies under the whole screen.
  std::vector<uint32_t> frame = Frame(0xFF8080FFu, [&] { manager.Draw(false); });
  for (size_t at : {size_t(0), size_t(767) * 1024 + 1023}) EXPECT_EQ(frame[at], 0xFF000000u) << at;

  manager.Activate("Puzzle", false);
  manager.Update(0.1f);
  DrawLayers();
  ASSERT_EQ(puzzle->draws.size(), 1u);
  EXPECT_FLOAT_EQ(puzzle->draws[0], 0.201f);
  frame = Frame(0xFF8080FFu, [&] { manager.Draw(false); });
  EXPECT_EQ(frame[0], 0xFF8080FFu) << "no black under other mini-games";

  manager.Activate("Puzzle", true);
  DrawLayers();
  EXPECT_EQ(puzzle->draws.back(), 1.0f);
  EXPECT_FALSE(puzzle->drawnInOwnBlock.back()) << "at full alpha the game opens its own block";
}

TEST_F(MiniGameTest, PhoneIsDrawnBelowThePanelWhichIsDrawnAgainOnTop) {
  auto phone = std::make_shared<Probe>();
  manager.Register("Phone", phone);
  int panelDraws = 0;
  manager.SetPanelDrawer([&] { ++panelDraws; });
  manager.Activate("Phone", true);
  TRenderer* r = Renderer();
  ASSERT_TRUE(r->BeginDraw(false));
  manager.Draw(false);
  EXPECT_TRUE(phone->draws.empty());
  manager.Draw(true);
  r->EndDraw(true);
  EXPECT_EQ(phone->draws.size(), 1u);
  EXPECT_EQ(panelDraws, 1);
}

TEST_F(MiniGameTest, MouseGoesToThePlayingGameButIsNeverTaken) {
  EXPECT_FALSE(manager.OnMouseDown(TPoint(1, 1)));
  manager.Activate("Puzzle", false);
  EXPECT_FALSE(manager.OnMouseDown(TPoint(1, 1)));
  EXPECT_FALSE(manager.OnMouseMove(TPoint(1, 1)));
  EXPECT_FALSE(manager.OnMouseUp(TPoint(1, 1)));
  EXPECT_FALSE(manager.OnMouseButton(3, TPoint(1, 1)));
  EXPECT_EQ(puzzle->clicks, 1);
  EXPECT_EQ(intro->clicks, 0);
}

class IntroTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    strings = {{"introtext0", "The night the lights went out."},
               {"introtext1", "A letter came."},
               {"introtext2", "And so it began."}};
    manager.SetHost(host);
    manager.Register("Intro", game);
    intro = static_cast<TVL_MiniGameIntro*>(game.get());
  }
  void Start() {
    manager.Activate("Intro=", false);
    Tick(0);  // the first update takes the whole time since the clock began
  }
  void Tick(uint32_t ms) {
    now += ms;
    manager.Update(float(ms) / 1000.0f);
  }
  void Next() { manager.OnMouseDown(TPoint(900, 725)); }

  TZRMiniGameManager manager;
  std::shared_ptr<TZRMiniGameBase> game = TVL_MiniGameIntro::Create();
  TVL_MiniGameIntro* intro = nullptr;
};

TEST_F(IntroTest, PagesComeOneByOneAndTheThirdNextEnds) {
  Start();
  EXPECT_EQ(sound.ambience, (std::vector<std::string>{"audio/snd_tracks/1.ogg"}));
  EXPECT_EQ(intro->GetPhase(), TVL_MiniGameIntro::kShown) << "the first page is complete at once";
  EXPECT_EQ(intro->GetPageCount(), 1);
  EXPECT_FALSE(intro->IsLastPage());
  for (int page = 1; page <= 2; ++page) {
    Next();
    EXPECT_EQ(intro->GetPhase(), TVL_MiniGameIntro::kNextRequested);
    Tick(0);
    EXPECT_EQ(intro->GetPageCount(), page) << "not before 1 ms has passed";
    Tick(1);
    EXPECT_EQ(intro->GetPhase(), TVL_MiniGameIntro::kFadingIn);
    EXPECT_EQ(intro->GetPageCount(), page + 1);
    Next();  // ignored while the page fades in
    Tick(100);
    EXPECT_FLOAT_EQ(intro->GetTimer(), 0.4f);
    Tick(150);
    EXPECT_EQ(intro->GetPhase(), TVL_MiniGameIntro::kShown);
  }
  EXPECT_TRUE(intro->IsLastPage());
  Next();
  Tick(1);
  EXPECT_FALSE(intro->IsRunning());
  EXPECT_EQ(manager.GetActive(), -1);
  EXPECT_EQ(intro->GetPageCount(), 3);
}

TEST_F(IntroTest, OnePageOrNoneEndsOnTheFirstNext) {
  for (int pages : {1, 0}) {
    strings.clear();
    if (pages == 1) strings["introtext0"] = "Only page.";
    Start();
    EXPECT_EQ(intro->GetPageCount(), pages);
    EXPECT_TRUE(intro->IsLastPage());
    Next();
    Tick(1);
    EXPECT_FALSE(intro->IsRunning()) << pages << " page(s)";
  }
}

TEST_F(IntroTest, SkipAddsTheRemainingPagesAndEnds) {
  Start();
  manager.OnMouseDown(TPoint(100 - 60, 720 + 20));  // the Skip image's corner
  EXPECT_FALSE(intro->IsRunning());
  EXPECT_TRUE(intro->IsLastPage());
  EXPECT_EQ(intro->GetPageCount(), 3);
  EXPECT_EQ(std::string(intro->GetPageText(2)->GetText().CStr()), "And so it began.");
  Tick(100);
  EXPECT_EQ(manager.GetActive(), -1);
  EXPECT_EQ(std::string(manager.GetActiveName().CStr()), "Intro") << "its pages show during the fade-out";
}

TEST_F(IntroTest, HoverPlaysTheFocusSoundOnceAndIsFrozenDuringFades) {
  Start();
  manager.OnMouseMove(TPoint(100, 720));
  manager.OnMouseMove(TPoint(110, 725));
  EXPECT_EQ(sound.started, (std::vector<std::string>{"audio/sfx/menu_focus.ogg"}));
  EXPECT_TRUE(intro->GetSkipButton().hoverMark);
  manager.OnMouseMove(TPoint(100 + 61, 720));
  EXPECT_FALSE(intro->GetSkipButton().hoverMark) << "just outside the image";
  manager.OnMouseMove(TPoint(900, 725));
  EXPECT_TRUE(intro->GetNextButton().hoverMark);
  Next();
  manager.OnMouseMove(TPoint(100, 720));
  EXPECT_TRUE(intro->GetNextButton().hoverMark) << "marks keep their state during the count-down";
  EXPECT_FALSE(intro->GetSkipButton().hoverMark);
  manager.OnMouseDown(TPoint(100, 720));
  EXPECT_TRUE(intro->IsRunning()) << "Skip does nothing during the count-down";
  EXPECT_EQ(sound.started.size(), 2u);
}

}  // namespace
}  // namespace overlaytest
