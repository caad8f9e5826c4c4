// The sprite tree: children by layer, drawing and bounds down the tree, the pixel-exact hit test.
#include "core/sprite/tsprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"

namespace {

int g_liveSprites = 0;
bool g_hitTesting = false;

// One 4 by 4 target shared by every hit test; freed with the last sprite.
TTextureRef& HitTestTarget()
{
  static TTextureRef target;
  return target;
}

// A corner truncated as a cast would, but held to what the rectangle's ints hold.
int32_t ToCoordinate(float v)
{
  if (!(v == v))
    return 0;
  if (v >= 2147483520.0f)  // the largest float below 2^31
    return INT32_MAX;
  if (v <= -2147483648.0f)
    return INT32_MIN;
  return static_cast<int32_t>(v);
}

void StoreLiveCount()
{
  SetConfig("current_sprite_count", TString::Format("%d", g_liveSprites));
}

// Set for the duration of a hit test's draw; restores the previous value (hit tests may nest
// when a subclass's Draw tests its children).
class THitTestScope {
 public:
  THitTestScope() : previous_(g_hitTesting) { g_hitTesting = true; }
  ~THitTestScope() { g_hitTesting = previous_; }
  THitTestScope(const THitTestScope&) = delete;
  THitTestScope& operator=(const THitTestScope&) = delete;

 private:
  bool previous_;
};

}  // namespace

TDrawParams TSprite::DefaultDrawParams()
{
  return TDrawParams(TVec2(0, 0), 1.0f, 1.0f, 0);
}

TSprite::TSprite(int layer) : drawParams(DefaultDrawParams()), layer_(layer)
{
  ++g_liveSprites;
  StoreLiveCount();
}

TSprite::~TSprite()
{
  for (const TSpriteRef& child : children_)
    child->parent_ = nullptr;
  // Moved out first: a child that dies here must find a consistent list.
  std::vector<TSpriteRef> children;
  children.swap(children_);
  children.clear();
  --g_liveSprites;
  if (g_liveSprites == 0)
    HitTestTarget().reset();
  StoreLiveCount();
  texture_.reset();
}

TSpriteRef TSprite::Create(int layer, const TTextureRef& texture)
{
  return Attach(new TSprite(layer), texture);
}

bool TSprite::IsHitTesting()
{
  return g_hitTesting;
}

int TSprite::GetLiveCount()
{
  return g_liveSprites;
}

void TSprite::AddChild(const TSpriteRef& child)
{
  if (!child || child.get() == this || child->parent_ == this)
    return;
  // Held here: the old parent's list may hold the only other reference.
  TSpriteRef keep = child;
  if (child->parent_)
    child->parent_->RemoveChild(child);
  children_.push_back(child);
  child->parent_ = this;
  SortChildren();
}

bool TSprite::RemoveChild(const TSpriteRef& child)
{
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end())
    return false;
  (*it)->parent_ = nullptr;
  // The entry goes before the reference it held, so a child that dies sees a consistent list.
  TSpriteRef removed = std::move(*it);
  children_.erase(it);
  removed.reset();
  return true;
}

void TSprite::SetLayer(int layer)
{
  if (layer == layer_)
    return;
  layer_ = layer;
  if (parent_)
    parent_->SortChildren();
}

void TSprite::SortChildren()
{
  std::stable_sort(children_.begin(), children_.end(),
                   [](const TSpriteRef& a, const TSpriteRef& b) { return a->layer_ < b->layer_; });
}

void TSprite::SetTexture(const TTextureRef& texture)
{
  texture_ = texture;
}

void TSprite::Draw(const TDrawParams& parent, int depth)
{
  if (!visible_)
    return;
  const TDrawParams combined = TDrawParams::Combine(drawParams, parent);
  // A child's draw may change the list (a script removing sprites): walk a copy.
  std::vector<TSpriteRef> children;
  if (depth != 0)
    children = children_;
  size_t next = 0;
  for (; next < children.size() && children[next]->layer_ < 0; ++next)
    children[next]->Draw(combined, depth - 1);
  if (texture_)
    texture_->Draw(combined);
  for (; next < children.size(); ++next)
    children[next]->Draw(combined, depth - 1);
}

TRect TSprite::GetRect(const TDrawParams& parent, int depth)
{
  const TDrawParams combined = TDrawParams::Combine(drawParams, parent);
  TRect rect(10000000, 10000000, -10000000, -10000000);
  if (texture_) {
    float w, h;
    if (combined.flags & TDrawParams::kUseSourceRect) {
      w = static_cast<float>(static_cast<int64_t>(combined.sourceRect.right) - combined.sourceRect.left);
      h = static_cast<float>(static_cast<int64_t>(combined.sourceRect.bottom) - combined.sourceRect.top);
    } else {
      w = static_cast<float>(texture_->GetWidth());
      h = static_cast<float>(texture_->GetHeight());
    }
    const TVec2 offset = (drawParams.flags & TDrawParams::kUseCentre)
                             ? TVec2(-drawParams.centre.x, -drawParams.centre.y)
                             : TVec2(-w / 2.0f, -h / 2.0f);
    const TVec2 corners[4] = {offset, TVec2(offset.x + w, offset.y), TVec2(offset.x, offset.y + h),
                              TVec2(offset.x + w, offset.y + h)};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
      const TVec2 p = combined.transform.TransformPoint(corners[i]);
      minX = i == 0 ? p.x : std::min(minX, p.x);
      minY = i == 0 ? p.y : std::min(minY, p.y);
      maxX = i == 0 ? p.x : std::max(maxX, p.x);
      maxY = i == 0 ? p.y : std::max(maxY, p.y);
    }
    rect = TRect(ToCoordinate(minX), ToCoordinate(minY), ToCoordinate(maxX), ToCoordinate(maxY));
  }
  if (depth != 0) {
    const std::vector<TSpriteRef> children = children_;
    for (const TSpriteRef& child : children)
      rect.Union(rect, child->GetRect(combined, depth - 1));
  }
  return rect;
}

bool TSprite::HitTest(const TPoint& point, const TDrawParams& parent, int threshold, int depth)
{
  if (!texture_ && !IsEnabled("hittestchildren"))
    return false;
  if (!visible_)
    return false;
  const TRect rect = GetRect(parent, depth);
  if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom)
    return false;
  if (threshold < 0)
    return true;

  TRenderer* renderer = TRenderer::Peek();
  if (!renderer)
    return false;
  TTextureRef& target = HitTestTarget();
  if (!target)
    target = TTexture::CreateRenderTarget(4, 4, true);
  if (!target)
    return false;
  // Held for the test: a draw that destroys the last sprite would free the shared target.
  const TTextureRef held = target;
  if (!renderer->BeginRenderTarget(held, 4))
    return false;
  renderer->FillRect(TRect(1, 1, 2, 2), TVec4(0, 0, 0, 0), held);
  if (renderer->Begin2d()) {
    TDrawParams moved = parent;
    moved.transform.m[2][0] -= static_cast<float>(point.x - 1);
    moved.transform.m[2][1] -= static_cast<float>(point.y - 1);
    THitTestScope scope;
    Draw(moved, depth);
    renderer->End2d();
  }
  renderer->EndRenderTarget();

  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!held->Lock(&pixels, &pitch))
    return false;
  if (threshold > 240 && std::atoi(renderer->GetOption("16bitmode").CStr()) != 0)
    threshold &= ~0xF;
  const int alpha = static_cast<int>((pixels[pitch + 1] >> 24) & 0xFF);
  held->Unlock();
  return alpha >= threshold;
}
