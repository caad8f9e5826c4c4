// TZRGameInventory: the bar of taken items along the bottom of the play field: six slots, two
// scroll arrows, slide in and out with the panel's case, selection and the hovered item's caption.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "core/render/textlayoutptr.h"
#include "game/play/panel/tzrhudbutton.h"

class TSprite;
class TTexture;
class TZRLevel;

struct SInvObject {
  TString imageFile;
  std::shared_ptr<TSprite> sprite;
  TString name;
  float position = 0.0f;
  int targetSlot = 0;
  float alpha = 1.0f;
};

class TZRGameInventory {
 public:
  static constexpr int kVisibleSlots = 6;
  static constexpr int kSlotWidth = 106;
  static constexpr int kItemX = 190;
  static constexpr int kItemY = 718;
  static constexpr int kPanelX = 90;
  static constexpr int kPanelY = 710;

  explicit TZRGameInventory(TZRLevel& level);
  virtual ~TZRGameInventory();

  virtual void Build();
  virtual void Clear();
  virtual void AddItem(const TString& description);
  virtual void RemoveByName(const TString& name);
  virtual void Draw();
  virtual void Update(float step);
  virtual bool OnMouseMove(int x, int y);
  virtual bool OnMouseDown(int x, int y);
  virtual bool OnMouseButton(int x, int y, int code);

  SInvObject* GetSelectedItem();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  const std::vector<std::shared_ptr<SInvObject>>& Items() const { return items_; }
  void SetOpen(bool open) { open_ = open; }
  bool IsOpen() const { return open_; }
  int Selected() const { return selected_; }
  int Scroll() const { return scroll_; }
  float Slide() const { return slide_; }
  const SInvObject* Hovered() const;
  TZRHudButton& LeftArrow() { return arrows_[0]; }
  TZRHudButton& RightArrow() { return arrows_[1]; }

 protected:
  // The item's sprite hit at its slot centre; tests replace it.
  virtual bool HitItem(const SInvObject& item, int x, int y) const;

 private:
  int PanelHeight() const;
  float SlotX(float position) const { return kItemX + kSlotWidth * position; }
  float SlotY() const;
  void SettleScroll();

  TZRLevel& level_;
  bool open_ = false;
  TextLayoutPtr caption_;
  // The hovered item is held weakly so that a removal never leaves it dangling.
  std::weak_ptr<SInvObject> hovered_;
  TZRHudButton arrows_[2];
  int selected_ = -1;
  std::shared_ptr<TTexture> panelImage_;
  std::shared_ptr<TTexture> selectionImage_;
  float slide_ = 1.0f;
  int scroll_ = 0;
  std::vector<std::shared_ptr<SInvObject>> items_;
};
