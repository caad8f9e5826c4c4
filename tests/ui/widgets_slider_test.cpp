// Sliders: thumb placement, dragging with its clamps, paging, silent style values, degenerate sizes.
#include <cmath>
#include <string>
#include <vector>

#include "core/render/trenderer.h"
#include "core/ui/timage.h"
#include "core/ui/tslider.h"
#include "widgets_fixture.h"

namespace uitest {
namespace {

class SliderTest : public WidgetTest {
 protected:
  void SetUp() override
  {
    WidgetTest::SetUp();
    parent = Add(screen, "parent", TRect(0, 0, 1024, 768));
    parent->onMessage = [this](TMessage* m) {
      kinds.push_back(m->GetKind());
      return true;
    };
  }
  // What one draw of the slider sent to the device.
  std::vector<drawrecorder::TRecordedDraw> DrawOf(TSlider* s)
  {
    Rec().Clear();
    TRenderer* r = TRenderer::Get();
    r->BeginDraw(false);
    s->Draw();
    r->EndDraw(true);
    return Rec().draws;
  }
  Probe* parent = nullptr;
  std::vector<int> kinds;
};

TEST_F(SliderTest, VerticalThumbSitsAtItsValue)
{
  MakeTexture("thumb.png", 20, 20);
  TSlider* s = Widget<TSlider>(parent, "{name='s', x=0, y=0, w=20, h=200, sliderimage='thumb.png', value=0.5}");
  EXPECT_FALSE(s->IsHorizontal());
  ASSERT_NE(s->GetThumb(), nullptr);
  EXPECT_EQ(s->GetThumb()->GetRect().top, 90);
  EXPECT_TRUE(kinds.empty()); // the style's value is silent
  s->SetValue(0.5f, false);   // unchanged, still told
  EXPECT_EQ(kinds, (std::vector<int>{kSliderValChanged}));
  // A second Init re-applies only the window keys.
  auto again = Value("{x=5, y=0, w=20, h=200, value=1}");
  s->Init(TWindowStyle(again.get()));
  EXPECT_EQ(s->GetRect().left, 5);
  EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
}

TEST_F(SliderTest, DraggingFollowsThePointerAndClamps)
{
  MakeTexture("thumb.png", 40, 20);
  TSlider* s = Widget<TSlider>(parent, "{name='h', x=0, y=0, w=200, h=20, sliderimage='thumb.png'}");
  ASSERT_TRUE(s->IsHorizontal()); // w > h without "hslider"
  EXPECT_TRUE(s->OnMouseDown(TPoint(10, 10)));
  EXPECT_TRUE(s->IsDragging());
  EXPECT_TRUE(manager->IsMouseListener(s));
  EXPECT_TRUE(s->OnMouseMove(TPoint(100, 10)));
  EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
  EXPECT_EQ(s->GetThumb()->GetRect().left, 80);
  s->OnMouseMove(TPoint(-50, 300));
  EXPECT_FLOAT_EQ(s->GetValue(), 0.0f);
  s->OnMouseMove(TPoint(900, 10));
  EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
  EXPECT_TRUE(s->OnMouseLeave()); // a drag survives leaving
  EXPECT_TRUE(s->IsDragging());
  EXPECT_TRUE(s->OnMouseUp(TPoint(900, 10)));
  EXPECT_FALSE(manager->IsMouseListener(s));
  EXPECT_EQ(kinds, (std::vector<int>{kSliderValChanged, kSliderValChanged, kSliderValChanged, kSliderMouseUp}));
  EXPECT_FALSE(s->OnMouseUp(TPoint(0, 0))); // not dragging
}

TEST_F(SliderTest, ClicksOnTheRailPage)
{
  MakeTexture("thumb.png", 20, 20);
  TSlider* s = Widget<TSlider>(parent, "{name='v', x=0, y=0, w=20, h=200, sliderimage='thumb.png', value=0.5}");
  s->OnMouseDown(TPoint(5, 10));  // above the thumb (90..110)
  s->OnMouseDown(TPoint(5, 150)); // below
  s->OnMouseDown(TPoint(5, 110)); // the thumb's bottom edge is outside it
  EXPECT_EQ(kinds, (std::vector<int>{kSliderPageUp, kSliderPageDown, kSliderPageDown}));
  EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
  EXPECT_FALSE(s->IsDragging());
}

TEST_F(SliderTest, DrawsTheRailAlongTheAxis)
{
  MakeTexture("top.png", 10, 8);
  MakeTexture("mid.png", 10, 4);
  MakeTexture("bot.png", 10, 6);
  TSlider* s = Widget<TSlider>(
      parent, "{name='r', x=0, y=0, w=20, h=100, railtop='top.png', railmid='mid.png', railbot='bot.png'}");
  EXPECT_EQ(s->GetWidth(), 10); // the rail's thickness
  const auto d = DrawOf(s);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_FLOAT_EQ(d[0].MinY(), 0);
  EXPECT_FLOAT_EQ(d[0].MaxY(), 8);
  EXPECT_FLOAT_EQ(d[1].MinY(), 8);
  EXPECT_FLOAT_EQ(d[1].MaxY(), 94); // stretched to 100 - 8 - 6
  EXPECT_FLOAT_EQ(d[2].MaxY(), 100);
  EXPECT_EQ(d[1].vertices.size(), 6u);
}

TEST_F(SliderTest, ZeroSizeGivesNoNanAndNoNegativeRail)
{
  MakeTexture("top.png", 10, 8);
  MakeTexture("mid.png", 10, 4);
  MakeTexture("bot.png", 10, 6);
  MakeTexture("thumb.png", 10, 10);
  TSlider* s = Widget<TSlider>(parent, "{name='z', x=0, y=0, w=0, h=0, hslider=true, railtop='top.png', "
                                       "railmid='mid.png', railbot='bot.png', sliderimage='thumb.png'}");
  ASSERT_TRUE(s->IsHorizontal());
  s->SetValue(std::nanf(""), true);
  EXPECT_FLOAT_EQ(s->GetValue(), 0.0f);
  // A drag along a slider without length.
  s->OnMouseDown(TPoint(1, 1));
  ASSERT_TRUE(s->IsDragging());
  s->OnMouseMove(TPoint(3, 1));
  EXPECT_FLOAT_EQ(s->GetValue(), 0.0f);
  const auto d = DrawOf(s);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_FLOAT_EQ(d[1].MaxX() - d[1].MinX(), 0.0f); // no room left for the middle
  EXPECT_FLOAT_EQ(d[2].MinX(), 8); // the bottom cap right after the top one
}

} // namespace
} // namespace uitest
