// TZRGameInventory: the bar of taken items: adding, removing, selection, scrolling, sliding, drawing.
#include "game/play/level/tzrgameinventory.h"

#include <algorithm>

#include "core/base/trect.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

namespace {

constexpr float kSlideRate = 2.0f;   // 0.5 s to slide fully
// A full fade takes 1 / 2.5 = 0.4 s.
constexpr float kFadeInRate = 2.5f;
constexpr float kMoveRate = 2.0f;    // slots per second
constexpr int kCaptionHeight = 30;
constexpr int kCaptionFlags = 5;
constexpr int kCaptionPointSize = 18;
constexpr int kCaptionRise = 54;
constexpr int kArrowY = 722;

}  // namespace

TZRGameInventory::TZRGameInventory(TZRLevel& level) : level_(level) {}

TZRGameInventory::~TZRGameInventory() { Clear(); }

// Resets the bar's state and loads its images, but leaves items_ alone; emptying the bar is the
// work of Clear.
void TZRGameInventory::Build()
{
  open_ = false;
  hovered_.reset();
  selected_ = -1;
  // 1 is fully slid away and 0 fully open, so the bar starts hidden.
  slide_ = 1.0f;
  scroll_ = 0;
  panelImage_ = level_.LoadTexture("assets/interface/inv_panel");
  selectionImage_ = level_.LoadTexture("assets/interface/inv_01");
  const char* const images[2][2] = {{"assets/interface/inv_arrow1_1", "assets/interface/inv_arrow2_2"},
                                    {"assets/interface/inv_arrow1", "assets/interface/inv_arrow2"}};
  const int centres[2] = {120, 790};
  for (int i = 0; i < 2; ++i) {
    TZRHudButton& arrow = arrows_[i];
    arrow.hoverImage = level_.LoadTexture(images[i][0]);
    arrow.normalImage = level_.LoadTexture(images[i][1]);
    arrow.centreX = centres[i];
    arrow.centreY = kArrowY;
    arrow.bounceDirection = 1;
    arrow.scale = 1.0f;
    arrow.hoverMark = 0;
  }
  // Without a renderer the caption stays null, and Draw tests for that.
  caption_.reset();
  if (TRenderer::Peek())
    caption_.reset(TTextLayout::Create("", 2 * kSlotWidth, kCaptionHeight, kCaptionFlags, "fonts/georgia_cur.mvec",
                                       kCaptionPointSize, TVec4(1, 1, 1, 1)));
}

// Also run by the destructor. Animated sprites are told to die before the list lets go of them.
void TZRGameInventory::Clear()
{
  caption_.reset();
  for (auto& item : items_)
    if (auto* animated = dynamic_cast<TAnimatedSprite*>(item->sprite.get())) animated->Die();
  items_.clear();
  hovered_.reset();
  selected_ = -1;
  scroll_ = 0;
}

// Takes "name,imageFile"; a missing part leaves its field empty.
void TZRGameInventory::AddItem(const TString& description)
{
  const std::vector<TString> pieces = SplitString(description, ',');
  auto item = std::make_shared<SInvObject>();
  if (!pieces.empty()) item->name = pieces[0];
  if (pieces.size() > 1) item->imageFile = pieces[1];
  // Positions are counted from the scrolled view, so the new item goes behind the furthest one and
  // not at its list index. With scroll_ 2 and five items at -2 to 2 it gets 3, which is its index
  // 5 less the scroll. An empty bar gives -1 + 1 = 0.
  int last = -1;
  for (const auto& other : items_) last = std::max(last, static_cast<int>(other->position));
  const int n = last + 1;
  item->sprite = CallHook(level_.Host().makeSprite, int(kSpriteItem), item->imageFile);
  item->position = float(n);
  item->targetSlot = n;
  item->alpha = 1.0f;
  items_.push_back(std::move(item));
}

void TZRGameInventory::RemoveByName(const TString& name)
{
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if ((*it)->name == name) {
      if (auto* animated = dynamic_cast<TAnimatedSprite*>((*it)->sprite.get())) animated->Die();
      items_.erase(it);
      break;
    }
  // selected_ is an index into items_, and erasing shifts the items behind the gap, so the
  // selection is dropped in every case. hovered_ needs no care, as it does not own its item.
  selected_ = -1;
}

// A closed bar answers none even while selected_ is still set. The pointer belongs to items_ and
// is good only until that item is removed.
SInvObject* TZRGameInventory::GetSelectedItem()
{
  if (!open_ || selected_ < 0 || selected_ >= GetItemCount()) return nullptr;
  return items_[static_cast<size_t>(selected_)].get();
}

const SInvObject* TZRGameInventory::Hovered() const { return hovered_.lock().get(); }

int TZRGameInventory::PanelHeight() const { return panelImage_ ? panelImage_->GetHeight() : 0; }

// Moves the slots down by the part of the panel's height that is slid away, the same lift Draw
// gives the panel and arrows, so hit tests follow the picture.
float TZRGameInventory::SlotY() const { return kItemY + PanelHeight() * slide_; }

void TZRGameInventory::Update(float step)
{
  // A step of 0.1 s moves the slide by 0.2; the clamp ends it exactly at 0 or 1.
  slide_ = std::clamp(slide_ + (open_ ? -kSlideRate : kSlideRate) * step, 0.0f, 1.0f);
  for (TZRHudButton& arrow : arrows_) arrow.UpdatePulse(step);
  for (auto& item : items_) {
    if (item->alpha < 1.0f) item->alpha = std::min(1.0f, item->alpha + kFadeInRate * step);
    // Items glide towards the slot that the scroll gives them. The min and max stop them on it:
    // from 2.9 towards 3, a step of 0.1 would reach 3.1 and is cut to 3.
    const float target = float(item->targetSlot);
    if (item->position < target)
      item->position = std::min(target, item->position + kMoveRate * step);
    else if (item->position > target)
      item->position = std::max(target, item->position - kMoveRate * step);
  }
}

void TZRGameInventory::SettleScroll()
{
  const int count = GetItemCount();
  for (size_t j = 0; j < items_.size(); ++j) items_[j]->targetSlot = static_cast<int>(j) - scroll_;
  // OnMouseDown lets scroll_ run up to the last item; here it is pulled back so that the last page
  // stays filled, or to 0 when all items fit. The arrow marks below rely on the corrected value.
  if (count <= scroll_ + kVisibleSlots) scroll_ = std::max(count - kVisibleSlots, 0);
  arrows_[0].enabledMark = scroll_ > 0;
  arrows_[1].enabledMark = count > scroll_ + kVisibleSlots;
}

void TZRGameInventory::Draw()
{
  if (level_.MiniGameShown()) return;
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) {
    // Scrolling still has to settle when nothing can be drawn, so the arrows' marks stay right
    // without a renderer.
    SettleScroll();
    return;
  }
  End2dGuard block;
  const float lift = PanelHeight() * slide_;
  if (panelImage_) panelImage_->DrawAt(kPanelX + panelImage_->GetWidth() / 2.0f, kPanelY + lift, 1.0f, 1.0f, 0.0f, 0);
  for (size_t j = 0; j < items_.size(); ++j) {
    SInvObject& item = *items_[j];
    item.targetSlot = static_cast<int>(j) - scroll_;
    // One slot beyond the left edge is let through, so items can fade while they slide in or out.
    if (!(item.position > -1.0f && item.position < float(kVisibleSlots))) continue;
    float a = item.alpha;
    // Near the edges the position sets the fade instead of the item's own alpha: at -0.5 it is
    // 0.5, squared below to 0.25, and it serves for both opacity and size.
    if (item.position < 0.0f) a = item.position + 1.0f;
    if (item.position > float(kVisibleSlots - 1)) a = float(kVisibleSlots) - item.position;
    a *= a;
    const float x = SlotX(item.position), y = SlotY();
    if (static_cast<int>(j) == selected_ && selectionImage_) selectionImage_->DrawAt(x, y, a, a, 0.0f, 0);
    if (item.sprite) item.sprite->Draw(TDrawParams(TVec2(x, y), a, a, 0), -1);
  }
  SettleScroll();
  for (const TZRHudButton& arrow : arrows_) {
    // A pressed arrow has bounceDirection 0 and is still drawn, even if the scroll has just
    // reached its end.
    if (!arrow.enabledMark && arrow.bounceDirection != 0) continue;
    const TTextureRef& image = arrow.hoverMark ? arrow.hoverImage : arrow.normalImage;
    if (image) image->DrawAt(float(arrow.centreX), arrow.centreY + lift, 1.0f, arrow.scale, 0.0f, 0);
  }
  // The hovered item may have been removed since the mouse last moved; the lock then gives none
  // and no caption appears.
  const std::shared_ptr<SInvObject> hovered = hovered_.lock();
  if (open_ && hovered && caption_) {
    const TString levelName = level_.Rooms() ? level_.Rooms()->LevelName() : level_.LevelName();
    // The label joins level and item: item "key" in level "attic" asks for "attic_key".
    const TString text = CallHook(level_.Host().getString, TString::Format("%s_%s", levelName.CStr(), hovered->name.CStr()));
    caption_->SetText(TString::Format("<font color='ffffff'><outline color='000000' size=1>%s</outline></font>",
                                      text.CStr()));
    caption_->Draw(TVec2(SlotX(hovered->position - 1.0f), SlotY() - kCaptionRise), kCaptionHeight, 1.0f, 0, 1.0f,
                   nullptr);
  }
}

bool TZRGameInventory::HitItem(const SInvObject& item, int x, int y) const
{
  if (!item.sprite) return false;
  // Tested at full size, whatever size the fade gives the picture at that moment.
  return item.sprite->HitTest(TPoint{x, y}, TDrawParams(TVec2(SlotX(item.position), SlotY()), 1.0f, 1.0f, 0), 1, -1);
}

bool TZRGameInventory::OnMouseMove(int x, int y)
{
  // Cleared before the early returns, so an open dialog, mini game or tutorial leaves no item
  // hovered. The answer is false throughout: hovering does not use up the move.
  hovered_.reset();
  if (level_.DialogOpen() || level_.MiniGameShown() || level_.TutorialActive()) return false;
  for (TZRHudButton& arrow : arrows_) arrow.hoverMark = arrow.HitTest(x, y);
  if (!open_) return false;
  for (const auto& item : items_)
    if (item->position >= 0.0f && item->position < float(kVisibleSlots) && HitItem(*item, x, y)) hovered_ = item;
  return false;
}

bool TZRGameInventory::OnMouseDown(int x, int y)
{
  if (level_.DialogOpen()) return false;
  if (open_)
    for (size_t j = 0; j < items_.size(); ++j) {
      const SInvObject& item = *items_[j];
      if (!(item.position >= 0.0f && item.position < float(kVisibleSlots)) || !HitItem(item, x, y)) continue;
      // A click on the selected item deselects it; the item cursor is chosen only when something
      // is selected afterwards.
      selected_ = selected_ == static_cast<int>(j) ? -1 : static_cast<int>(j);
      level_.Notify(TYPE_INV_OBJ);
      if (selected_ >= 0) CallHook(level_.Host().selectCursor, kCursorItem);
      return true;
    }
  for (int i = 0; i < 2; ++i) {
    TZRHudButton& arrow = arrows_[i];
    if (!arrow.HitTest(x, y)) continue;
    // Marks the arrow as pressed, which Draw reads to keep it visible.
    arrow.bounceDirection = 0;
    scroll_ += i == 0 ? -1 : 1;
    scroll_ = std::clamp(scroll_, 0, std::max(GetItemCount() - 1, 0));
    // The targets change at once, and Update then glides the items there.
    for (size_t j = 0; j < items_.size(); ++j) items_[j]->targetSlot = static_cast<int>(j) - scroll_;
    return true;
  }
  return false;
}

bool TZRGameInventory::OnMouseButton(int, int, int code)
{
  // Drops the selection but reports the button as unused, so others can still act on it.
  if (code == 1) selected_ = -1;
  return false;
}
