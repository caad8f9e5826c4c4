// Golden frames on the headless display: a conversation page (backdrop, phrase text, portrait, Next)
// and an intro page (background, two pages of text, Skip and Next with one hovered).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "game/play/overlays/tvlminigameintro.h"
#include "game/play/overlays/tzrdialog.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/playconstants.h"
#include "overlayfixture.h"
#include "tests/support/golden.h"

namespace overlaytest {
namespace {

constexpr uint32_t kField = 0xFF7090B0u;

// Glyph edges may differ by a sample between compilers; a moved image or text moves whole blocks.
testsupport::GoldenTolerance Tolerance() {
  testsupport::GoldenTolerance tolerance;
  tolerance.channel = 40;
  tolerance.differingShare = 1.0 / 500;
  tolerance.alpha = false;
  return tolerance;
}

// Pixels of that colour left of x = right.
size_t CountColour(const std::vector<uint32_t>& pixels, uint32_t colour, int right = 1024) {
  size_t count = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    count += int(i % 1024) < right && (pixels[i] & 0xFFFFFFu) == (colour & 0xFFFFFFu);
  return count;
}

// One page: the butler's line with his portrait, and the Next button.
const char* const kButlerPage =
    "<dialog><page nextX=\"640\" nextY=\"600\">"
    "<phrase x=\"470\" y=\"250\" w=\"420\" h=\"140\" id=\"level1_butler1\" textprior=\"1\">"
    "<obj x=\"-330\" y=\"80\" img=\"portraits/butler\"/></phrase></page></dialog>";

TEST_F(OverlayTest, ConversationPageFrame) {
  strings = {{"next_dialog", "Next"}, {"level1_butler1", "Good evening. The master is expected back at midnight."}};
  TZRDialog dialog;
  dialog.SetHost(host);
  dialog.BuildWindow();
  dialog.StartDialog(File("levels/butler.xml", kButlerPage).c_str(), 0, true);
  dialog.Update(0.1f);
  ASSERT_EQ(dialog.GetNextState(), 1);
  const std::vector<uint32_t> frame = Frame(kField, [&] { dialog.Draw(); });
  // The play field shows only through the half-dark backdrop.
  EXPECT_EQ(CountColour(frame, kField, 844), 0u);
  EXPECT_GT(CountColour(frame, 0xFF6040A0u), 90u * 130u) << "the portrait's face";
  EXPECT_TRUE(testsupport::MatchesGolden("overlay_dialog_page", 1024, 768, frame, Tolerance()));
}

TEST_F(OverlayTest, ConversationStepFrame) {
  strings = {{"next_dialog", "Next"}, {"t1", "You found it. Thank you."}, {"t2", "It was under the stairs."}};
  TZRDialog dialog;
  dialog.SetHost(host);
  dialog.BuildWindow();
  // The butler speaks from the top right, the player answers from the bottom left.
  dialog.StartDialog(File("levels/thanks.cfg", "t1;1;portraits/butler\nt2;0;portraits/player\n---\n").c_str(), 0,
                     true);
  dialog.Update(1.0f);
  dialog.OnMouseMove(TPoint(672, 710));
  ASSERT_TRUE(dialog.IsHover());
  const std::vector<uint32_t> frame = Frame(kField, [&] { dialog.Draw(); });
  EXPECT_GT(CountColour(frame, 0xFF6040A0u), 90u * 130u) << "the butler";
  EXPECT_GT(CountColour(frame, 0xFF40A060u), 80u * 110u) << "the player";
  EXPECT_GT(CountColour(frame, 0xFFF0C060u), 70u * 20u) << "Next, lit";
  EXPECT_TRUE(testsupport::MatchesGolden("overlay_dialog_step", 1024, 768, frame, Tolerance()));
}

// The game window keeps what lies under the panel's opaque strip to the play field: a conversation
// fading in over the whole screen, drawn so and then covered by the strip, shows the same pixels as
// drawn whole.
TEST_F(OverlayTest, AFadingConversationUnderThePanelsStripShowsTheSamePixelsKeptToTheField) {
  strings = {{"next_dialog", "Next"}, {"level1_butler1", "Good evening. The master is expected back at midnight."}};
  Image("interface/side", 1024 - kPlayFieldWidth, 768, 0xFF805030u, false);
  Rescan();
  const TTextureRef side = TTexture::Get("interface/side");
  ASSERT_TRUE(side);
  TZRDialog dialog;
  dialog.SetHost(host);
  dialog.BuildWindow();
  dialog.StartDialog(File("levels/butler.xml", kButlerPage).c_str(), 0, false);
  dialog.Update(0.1f);
  ASSERT_GT(dialog.GetAlpha(), 0.0f);
  ASSERT_LT(dialog.GetAlpha(), 1.0f);
  auto strip = [&] {
    End2dGuard block(Renderer()->Begin2d());
    side->DrawAt(float(kPlayFieldWidth) + side->GetWidth() / 2.0f, side->GetHeight() / 2.0f, 1.0f, 1.0f, 0.0f, 0);
  };
  const std::vector<uint32_t> whole = Frame(kField, [&] {
    dialog.Draw();
    strip();
  });
  const std::vector<uint32_t> kept = Frame(kField, [&] {
    TRenderer* renderer = Renderer();
    const TRect viewport = renderer->GetViewport();
    const TRect field(viewport.left, viewport.top, viewport.left + kPlayFieldWidth, viewport.top + kPlayFieldHeight);
    TRect clip = field;
    if (!renderer->GetClipRect().IsEmpty()) clip.Intersect(renderer->GetClipRect(), field);
    renderer->PushClipRect(clip);
    dialog.Draw();
    renderer->PopClipRect();
    strip();
  });
  EXPECT_EQ(CountColour(whole, 0xFF805030u), size_t(1024 - kPlayFieldWidth) * 768u) << "the strip drawn whole";
  EXPECT_TRUE(whole == kept) << "the conversation kept to the field shows other pixels";
}

TEST_F(OverlayTest, IntroPageFrame) {
  Image("locations/minigames/intro_bg", 1024, 768, 0xFF182040u);
  Rescan();
  strings = {{"introtext0", "It was the winter the river froze, and the lamps of Velmora went out one by one."},
             {"introtext1", "Then the letter came."}};
  TZRMiniGameManager manager;
  manager.SetHost(host);
  auto intro = TVL_MiniGameIntro::Create();
  manager.Register("Intro", intro);
  manager.Activate("Intro", true);
  now += 5000;
  manager.Update(0.1f);
  manager.OnMouseDown(TPoint(900, 725));
  now += 10;
  manager.Update(0.1f);
  now += 500;
  manager.Update(0.1f);
  manager.OnMouseMove(TPoint(100, 720));
  const std::vector<uint32_t> frame = Frame(kField, [&] {
    manager.Draw(true);
    manager.Draw(false);
  });
  EXPECT_GT(CountColour(frame, 0xFFC06060u), 110u * 30u) << "Skip, lit";
  EXPECT_GT(CountColour(frame, 0xFF408040u), 110u * 30u) << "Next";
  EXPECT_TRUE(testsupport::MatchesGolden("overlay_intro_page", 1024, 768, frame, Tolerance()));
}

TEST_F(OverlayTest, TutorialQuestionFrame) {
  strings = {{"yes", "Yes"}, {"no", "No"}, {"tut_start", "Do you want tutorial hints?"}};
  TZRTutorial tutorial;
  tutorial.SetHost(host);
  tutorial.BuildWindow();
  tutorial.Load(File("levels/tut_start.txt", "NONE,tut_start,422,300\n").c_str());
  tutorial.Update(0.5f);
  tutorial.OnMouseMove(TPoint(496, 300));
  ASSERT_TRUE(tutorial.IsHoverYes());
  const std::vector<uint32_t> frame = Frame(kField, [&] { tutorial.Draw(); });
  EXPECT_GT(CountColour(frame, 0xFF90C060u), 30u * 30u) << "yes, lit";
  EXPECT_GT(CountColour(frame, 0xFF608040u), 30u * 30u) << "no";
  EXPECT_TRUE(testsupport::MatchesGolden("overlay_tutorial_question", 1024, 768, frame, Tolerance()));
}

}  // namespace
}  // namespace overlaytest
