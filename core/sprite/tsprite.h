// TSprite: a node of the sprite tree (texture, draw parameters relative to the parent, layer, sorted children).
#pragma once

#include <memory>
#include <vector>

#include "core/base/tclassid.h"
#include "core/base/trect.h"
#include "core/render/tdrawparams.h"

class TTexture;
using TTextureRef = std::shared_ptr<TTexture>;

class TSprite;
using TSpriteRef = std::shared_ptr<TSprite>;

// Always held by shared pointers: Create makes one and the sprite keeps a weak reference to itself.
// A parent owns its children through its list; a child's parent pointer does not own.
class TSprite : public std::enable_shared_from_this<TSprite> {
 public:
  static const char* ClassId() { return "TSprite"; }

  // A sprite of that layer; a non-empty texture is set through the virtual SetTexture.
  static TSpriteRef Create(int layer, const TTextureRef& texture = nullptr);

  virtual const char* GetClassName() const { return "TSprite"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TSprite::ClassId; }
  virtual ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  // Depth is how many levels of children take part: 0 the sprite alone, negative the whole subtree.
  virtual void Draw(const TDrawParams& parent, int depth = -1);
  // False when the sprite is not a child of this one.
  virtual bool RemoveChild(const TSpriteRef& child);
  // In the coordinates parent maps into; without texture and children, the inverted rectangle.
  virtual TRect GetRect(const TDrawParams& parent, int depth = -1);
  // A negative threshold tests the rectangle only; otherwise the pixel under the point must have at
  // least that alpha.
  virtual bool HitTest(const TPoint& point, const TDrawParams& parent, int threshold, int depth = -1);
  virtual void SetTexture(const TTextureRef& texture);
  // Stable, by layer ascending.
  virtual void SortChildren();

  // Takes the child from its present parent first; a child of this sprite already stays as it is.
  void AddChild(const TSpriteRef& child);
  // Re-sorts the parent only when the layer changes.
  void SetLayer(int layer);
  int GetLayer() const { return layer_; }
  TTextureRef GetTexture() const { return texture_; }
  TSprite* GetParent() const { return parent_; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  const std::vector<TSpriteRef>& GetChildren() const { return children_; }
  // Empty when no shared pointer owns the sprite any more (inside its destructor).
  TSpriteRef GetShared() { return weak_from_this().lock(); }

  // True while HitTest draws a subtree into the hit-test target. Draw operations of subclasses
  // must then leave their state alone (no stepping of effects or animations), so a hit test
  // never changes what the sprite draws next.
  static bool IsHitTesting();
  static int GetLiveCount();

  // The sprite's placement and look relative to its parent, set directly by its users.
  TDrawParams drawParams;

 protected:
  explicit TSprite(int layer);

  // Takes ownership of a sprite made by a subclass's Create and attaches the weak self-reference;
  // a non-empty texture is then set through the virtual SetTexture.
  template <class T>
  static std::shared_ptr<T> Attach(T* sprite, const TTextureRef& texture = nullptr)
  {
    std::shared_ptr<T> shared(sprite);
    if (texture)
      shared->SetTexture(texture);
    return shared;
  }

  // The draw parameters at the default: identity transform, white, opaque, no flags, blend kept.
  static TDrawParams DefaultDrawParams();

 private:
  TSprite* parent_ = nullptr;
  bool visible_ = true;
  int layer_ = 0;
  TTextureRef texture_;
  std::vector<TSpriteRef> children_;
};
