// The sprite tree through a recording back end: layer order, parameter combination, bounds,
// children and their parents, the live count, and the failure reporter's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/render/ttexture.h"
#include "core/sprite/tfailure.h"
#include "core/sprite/tsprite.h"
#include "tests/support/drawrecorder.h"

namespace {

using drawrecorder::TDrawRecorderScope;
using drawrecorder::TRecordedDraw;

// The arguments after the position are opacity 1, scale 1 and no flags, so whatever else shows up
// in a test comes from the sprites' own parameters.
TDrawParams At(float x, float y)
{
  return TDrawParams(TVec2(x, y), 1.0f, 1.0f, 0);
}

// GoogleTest builds a new fixture for each test, so each one gets its own recorder and renderer
// and sees no draws of another.
class SpriteTreeTest : public ::testing::Test {
 protected:
  // A render target gives a texture of a chosen size without an image file. Each call makes a
  // separate object, so its address can identify the sprite that drew it.
  TTextureRef Texture(int w, int h) { return TTexture::CreateRenderTarget(w, h, true); }
  // Draws the sprite in one frame and lists the bound textures in drawing order. The pointers own
  // nothing: compare them while the sprites still hold their textures.
  std::vector<const TRenderTexture*> DrawnTextures(const TSpriteRef& sprite, int depth)
  {
    std::vector<const TRenderTexture*> order;
    for (const TRecordedDraw& draw : scope.Frame([&] { sprite->Draw(At(0, 0), depth); }))
      order.push_back(draw.texture);
    return order;
  }

  TDrawRecorderScope scope;
};

class CountingSprite : public TSprite {
 public:
  // The constructor is private, so an instance can only be made here and is held by a shared
  // pointer from the start.
  static std::shared_ptr<CountingSprite> Make(int layer) { return Attach(new CountingSprite(layer)); }
  void SortChildren() override
  {
    ++sorts;
    // The real sort must still run, because the test also checks where a child ends up after its
    // layer changes.
    TSprite::SortChildren();
  }
  int sorts = 0;

 private:
  explicit CountingSprite(int layer) : TSprite(layer) {}
};

} // namespace

TEST_F(SpriteTreeTest, NegativeLayersDrawUnderTheParentAndEqualLayersInTheOrderAdded)
{
  auto parent = TSprite::Create(0, Texture(8, 8));
  auto over2 = TSprite::Create(2, Texture(8, 8));
  auto under = TSprite::Create(-1, Texture(8, 8));
  auto firstZero = TSprite::Create(0, Texture(8, 8));
  auto secondZero = TSprite::Create(0, Texture(8, 8));
  // The order of adding (2, -1, 0, 0) differs from the expected drawing order, so a tree that
  // ignored layers would fail.
  for (const auto& child : {over2, under, firstZero, secondZero})
    parent->AddChild(child);

  const std::vector<const TRenderTexture*> whole = {under->GetTexture().get(), parent->GetTexture().get(),
                                                    firstZero->GetTexture().get(), secondZero->GetTexture().get(),
                                                    over2->GetTexture().get()};
  // Depth -1 sets no limit, while depth 0 draws the sprite alone without its children.
  EXPECT_EQ(DrawnTextures(parent, -1), whole);
  EXPECT_EQ(DrawnTextures(parent, 0), std::vector<const TRenderTexture*>{parent->GetTexture().get()});

  // A grandchild takes part only with depth to spare; an invisible child hides its subtree.
  auto grandchild = TSprite::Create(0, Texture(8, 8));
  firstZero->AddChild(grandchild);
  // Depth 1 reaches the parent and its four children, 5 draws; depth 2 adds the grandchild for 6.
  EXPECT_EQ(DrawnTextures(parent, 1).size(), 5u);
  EXPECT_EQ(DrawnTextures(parent, 2).size(), 6u);
  firstZero->SetVisible(false);
  // Hiding firstZero takes away its own draw and the grandchild's, so 6 becomes 4 even without a
  // depth limit.
  EXPECT_EQ(DrawnTextures(parent, -1).size(), 4u);
}

TEST_F(SpriteTreeTest, CombineComposesTransformsAndOpacityAndMixesMirrorsAndBlendModes)
{
  TDrawParams parent = At(100, 50);
  parent.opacity = 0.5f;
  parent.flags = TDrawParams::kMirrorHorizontal;
  parent.blendMode = 2;
  parent.colour = TVec4(1, 0, 0, 1);

  // The first two fields go in, the last two are expected. Mirror flags toggle, so two horizontal
  // mirrors cancel; the other flags come from the sprite itself. An own blend mode of -1 takes the
  // parent's 2, but 0 is a mode of its own and wins over it.
  struct Case {
    int ownFlags;
    int ownBlend;
    int flags;
    int blend;
  } cases[] = {
      {0, -1, TDrawParams::kMirrorHorizontal, 2},
      {TDrawParams::kMirrorHorizontal, -1, 0, 2},
      {TDrawParams::kMirrorVertical | TDrawParams::kUseCentre, 4,
       TDrawParams::kMirrorHorizontal | TDrawParams::kMirrorVertical | TDrawParams::kUseCentre, 4},
      {TDrawParams::kUseSourceRect, 0, TDrawParams::kMirrorHorizontal | TDrawParams::kUseSourceRect, 0},
  };
  for (const Case& c : cases) {
    TDrawParams own(TVec2(0, 0), 0.5f, 2.0f, c.ownFlags);
    own.blendMode = c.ownBlend;
    const TDrawParams k = TDrawParams::Combine(own, parent);
    EXPECT_EQ(k.flags, c.flags) << c.ownFlags;
    EXPECT_EQ(k.blendMode, c.blend) << c.ownFlags;
    // The opacities multiply: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(k.opacity, 0.25f);
    // The parent's colour has 0 in y, so a 1 here can only come from the sprite's own colour.
    EXPECT_FLOAT_EQ(k.colour.y, 1.0f) << "colour is not inherited";
    // Own scale first, then the parent's move.
    const TVec2 p = k.transform.TransformPoint(TVec2(1, 1));
    // (1, 1) scaled by 2 is (2, 2), and moved by (100, 50) it is (102, 52). The other order would
    // give (202, 102).
    EXPECT_FLOAT_EQ(p.x, 102.0f);
    EXPECT_FLOAT_EQ(p.y, 52.0f);
  }
}

TEST_F(SpriteTreeTest, AChildOfAMirroredParentDrawsMirroredUnlessItMirrorsToo)
{
  // The parent has no texture and draws nothing itself, so the two recorded draws belong to the
  // children.
  auto parent = TSprite::Create(0);
  parent->drawParams.flags = TDrawParams::kMirrorHorizontal;
  auto plain = TSprite::Create(0, Texture(10, 10));
  // Layer 1 puts this child after the plain one, which fixes which draw is which below.
  auto mirrored = TSprite::Create(1, Texture(10, 10));
  mirrored->drawParams.flags = TDrawParams::kMirrorHorizontal;
  parent->AddChild(plain);
  parent->AddChild(mirrored);
  const auto draws = scope.Frame([&] { parent->Draw(At(0, 0)); });
  // An assertion that stops the test, since the lines below index both draws.
  ASSERT_EQ(draws.size(), 2u);
  // The first vertex is the image's top-left texel: on the right when mirrored.
  EXPECT_GT(draws[0].vertices[0].x, draws[0].vertices[1].x);
  // The child's mirror and the parent's cancel, so the first vertex is back on the left.
  EXPECT_LT(draws[1].vertices[0].x, draws[1].vertices[1].x);
}

TEST_F(SpriteTreeTest, RectanglesCoverTheImageAndUniteTheChildren)
{
  auto empty = TSprite::Create(0);
  // The empty rectangle is inside out, left beyond right: a merge by minimum and maximum with an
  // ordinary rectangle gives that rectangle back.
  EXPECT_EQ(empty->GetRect(At(0, 0)), TRect(10000000, 10000000, -10000000, -10000000));

  auto sprite = TSprite::Create(0, Texture(20, 10));
  // Without kUseCentre the image is centred on the position: 100 - 20 / 2 = 90 and 50 - 10 / 2 =
  // 45.
  EXPECT_EQ(sprite->GetRect(At(100, 50)), TRect(90, 45, 110, 55));
  sprite->drawParams.flags = TDrawParams::kUseCentre;
  sprite->drawParams.centre = TVec2(5, 5);
  // The given centre now lies on the position: the left edge is 100 - 5 = 95 and the right edge 95
  // + 20 = 115.
  EXPECT_EQ(sprite->GetRect(At(100, 50)), TRect(95, 45, 115, 55));
  sprite->drawParams.flags |= TDrawParams::kUseSourceRect;
  sprite->drawParams.sourceRect = TRect(0, 0, 4, 6);
  // The source rectangle sets the size, 4 x 6, while the centre stays at (5, 5): 95 + 4 = 99 and
  // 45 + 6 = 51.
  EXPECT_EQ(sprite->GetRect(At(100, 50)), TRect(95, 45, 99, 51));

  // A child placed 30 to the right, scaled by 2: merged in, invisible or not, down to the depth.
  auto child = TSprite::Create(0, Texture(10, 10));
  child->drawParams = TDrawParams(TVec2(30, 0), 1.0f, 2.0f, 0);
  child->SetVisible(false);
  sprite->AddChild(child);
  // The child sits at (130, 50) and is 20 x 20 after scaling, so it covers 120 to 140 and 40 to
  // 60. United with the parent's 95, 45, 99, 51 that gives 95, 40, 140, 60.
  EXPECT_EQ(sprite->GetRect(At(100, 50), -1), TRect(95, 40, 140, 60));
  EXPECT_EQ(sprite->GetRect(At(100, 50), 0), TRect(95, 45, 99, 51));
  // Without a texture of its own a sprite is as large as its children.
  auto holder = TSprite::Create(0);
  holder->AddChild(TSprite::Create(0, Texture(4, 4)));
  EXPECT_EQ(holder->GetRect(At(10, 10)), TRect(8, 8, 12, 12));
  // Truncation toward zero, not rounding down.
  auto odd = TSprite::Create(0, Texture(3, 3));
  // The exact edges are -1.5 and 1.5; rounding down would give -2 on the left and top.
  EXPECT_EQ(odd->GetRect(At(0, 0)), TRect(-1, -1, 1, 1));
}

TEST_F(SpriteTreeTest, ChildrenHaveOneParentAndLayerChangesResortOnce)
{
  auto first = CountingSprite::Make(0);
  auto second = TSprite::Create(0);
  auto child = TSprite::Create(3);
  first->AddChild(child);
  // Adding a child again to the same parent must not list it twice.
  first->AddChild(child);
  EXPECT_EQ(first->GetChildren().size(), 1u);
  EXPECT_EQ(child->GetParent(), first.get());

  auto other = TSprite::Create(5);
  first->AddChild(other);
  // Taken after both children are in, so sorts caused by adding do not count.
  const int sorts = first->sorts;
  child->SetLayer(3);
  EXPECT_EQ(first->sorts, sorts) << "the same layer does not re-sort";
  child->SetLayer(9);
  EXPECT_EQ(first->sorts, sorts + 1);
  // Layer 9 moves the child past the other one's 5, to the end of the list.
  EXPECT_EQ(first->GetChildren().back(), child);

  // Adding to a new parent takes the child out of the old one, whose later RemoveChild therefore
  // finds nothing and returns false.
  second->AddChild(child);
  EXPECT_EQ(first->GetChildren().size(), 1u);
  EXPECT_EQ(child->GetParent(), second.get());
  EXPECT_FALSE(first->RemoveChild(child));
  EXPECT_TRUE(second->RemoveChild(child));
  EXPECT_EQ(child->GetParent(), nullptr);

  // A parent that dies leaves its surviving children without parent.
  second->AddChild(child);
  // The test still holds the child. GetParent gives a plain pointer, which would dangle if the
  // dying parent did not clear it.
  second.reset();
  EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(SpriteTreeTest, TheLiveCountIsKeptInTheSettings)
{
  // Sprites from elsewhere may be alive, so only the difference from this count is checked.
  const int before = TSprite::GetLiveCount();
  {
    auto a = TSprite::Create(0);
    auto b = TSprite::Create(0);
    a->AddChild(b);
    EXPECT_EQ(GetConfig("current_sprite_count"), TString::Format("%d", before + 2));
  }
  EXPECT_EQ(TSprite::GetLiveCount(), before);
  EXPECT_EQ(GetConfig("current_sprite_count"), TString::Format("%d", before));
}

TEST(FailureTest, ReportsGoToTheLogAsOneLineEach)
{
  TDebugLogCapture capture;
  gFailure->ReportFailure("index out of range", 42, "particles.cpp");
  gFailure->ReportMessage("value 7");
  const std::vector<std::string> lines = capture.Lines();
  // Stops the test before the lines are indexed if a report was lost or split.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "particles.cpp(42): index out of range");
  EXPECT_EQ(lines[1], "value 7");
}
