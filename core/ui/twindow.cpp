// TWindow: the node of the window tree and base of every window class; geometry, hit tests, drawing, walkers.
#include "core/ui/twindow.h"

#include <unordered_map>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowanim.h"
#include "core/ui/twindowmanager.h"
#include "core/script/tluafunction.h"
#include "core/ui/twindowscript.h"
#include "core/ui/twindowstyle.h"

namespace {

uint32_t gNextSerialId = 0;

std::unordered_map<const TWindow*, uint32_t>& LiveWindows()
{
  static std::unordered_map<const TWindow*, uint32_t> live;
  return live;
}

void InvalidateTree()
{
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}

bool IsMouseKind(int kind)
{
  return kind == TPlatformEvent::kLeftDown || kind == TPlatformEvent::kOtherButton ||
         kind == TPlatformEvent::kLeftUp || kind == TPlatformEvent::kMouseMove ||
         kind == TPlatformEvent::kMouseHover;
}

// Visible as seen from its layer: every window up to the nearest modal layer (or the root)
// carries the visible bit, that last window's own bit included.
bool VisibleFromLayer(const TWindow* w)
{
  for (; w; w = w->GetParent()) {
    if (!w->IsVisible()) return false;
    if ((w->GetFlags() & kWindowModal) || !w->GetParent()) return true;
  }
  return false;
}

} // namespace

TWindow::TWindow() : serialId_(gNextSerialId++)
{
  LiveWindows()[this] = serialId_;
}

bool TWindow::IsLive(const TWindow* window, uint32_t serialId)
{
  auto it = LiveWindows().find(window);
  return it != LiveWindows().end() && it->second == serialId;
}

std::unique_ptr<TWindow> TWindow::Create()
{
  return std::make_unique<TWindow>();
}

namespace {

// Windows holding the redraw mark: while none does, a frame has no mark to clear over the tree.
int gRedrawMarks = 0;

}  // namespace

TWindow::~TWindow()
{
  if (animation_) {
    animation_->Detach();
    animation_ = nullptr;
  }
  InvalidateTree();
  if (flags_ & kWindowRedrawMark) --gRedrawMarks;
  if (TModalWindow* modal = GetParentModal()) modal->SetCoveringChild(this, false);
  DeleteChildren();
  if (TWindowManager* wm = GetWindowManager()) wm->WindowDestroyed(this);
  LiveWindows().erase(this);
}

void TWindow::DeleteChildren()
{
  // Each child goes with its parent link intact, so it can still tell its layer goodbye.
  while (!children_.empty()) {
    TWindow* child = children_.front();
    children_.pop_front();
    delete child;
  }
}

void TWindow::Init(const TWindowStyle& style)
{
  SetName(style.GetString("name", TString()));
  ApplyGeometry(style);
}

void TWindow::PostInit(const TWindowStyle& style)
{
  if (style.GetBool("fit", false)) FitToChildren();
  ApplyGeometry(style);
}

bool TWindow::AddChild(TWindow* child, bool activate)
{
  // A window can neither hold itself nor one of its own ancestors.
  if (!child || child->Contains(this)) return false;
  if (child->parent_ != this && GetDepth() + 1 + child->GetSubtreeHeight() > kMaxTreeDepth) {
    DebugLog("Window '%s': windows may nest at most %d deep; '%s' not added", name_.CStr(), kMaxTreeDepth,
             child->name_.CStr());
    return false;
  }
  if (child->parent_ && child->parent_ != this) child->parent_->RemoveChild(child);
  bool listed = false;
  for (TWindow* c : children_) listed = listed || c == child;
  if (!listed) {
    children_.push_front(child);
    child->parent_ = this;
    // A window sized before it was attached tells its new layer now whether it covers it.
    child->ReportCoveringTree(true);
  }
  if (!activate || child->OnActivate()) return true;
  child->ReportCoveringTree(false);
  child->parent_ = nullptr;
  children_.remove(child);
  child->SetSize(child->GetWidth(), child->GetHeight());
  return false;
}

void TWindow::RemoveChild(TWindow* child)
{
  bool listed = false;
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == child) {
      children_.erase(it);
      listed = true;
      break;
    }
  }
  if (!listed) return;
  InvalidateTree();
  child->ReportCoveringTree(false);
  child->parent_ = nullptr;
}

int TWindow::GetDepth() const
{
  int depth = 0;
  for (const TWindow* p = parent_; p; p = p->parent_) ++depth;
  return depth;
}

int TWindow::GetSubtreeHeight() const
{
  int height = 0;
  for (const TWindow* child : children_) height = std::max(height, 1 + child->GetSubtreeHeight());
  return height;
}

TString TWindow::GetIdString() const
{
  return TString::Format("%8x", serialId_);
}

TRect TWindow::GetScreenRect() const
{
  int64_t dx = 0, dy = 0;
  for (const TWindow* p = parent_; p; p = p->parent_) {
    dx += p->left_;
    dy += p->top_;
  }
  return TRect(ClampToInt32(left_ + dx), ClampToInt32(top_ + dy), ClampToInt32(right_ + dx),
               ClampToInt32(bottom_ + dy));
}

TPoint TWindow::ScreenToLocal(const TPoint& p) const
{
  TRect s = GetScreenRect();
  return TPoint(ClampToInt32(int64_t{p.x} - s.left), ClampToInt32(int64_t{p.y} - s.top));
}

TPoint TWindow::LocalToScreen(const TPoint& p) const
{
  TRect s = GetScreenRect();
  return TPoint(ClampToInt32(int64_t{p.x} + s.left), ClampToInt32(int64_t{p.y} + s.top));
}

void TWindow::MoveTo(int32_t x, int32_t y)
{
  int32_t w = GetWidth(), h = GetHeight();
  left_ = x;
  top_ = y;
  right_ = ClampToInt32(int64_t{x} + w);
  bottom_ = ClampToInt32(int64_t{y} + h);
  InvalidateTree();
  // The windows inside move with it, in their layer too.
  ReportCoveringTree(true);
}

void TWindow::SetSize(int32_t width, int32_t height)
{
  right_ = ClampToInt32(int64_t{left_} + width);
  bottom_ = ClampToInt32(int64_t{top_} + height);
  InvalidateTree();
  ReportCovering();
  // A layer of a new size is covered, or no longer, by windows of the size they already had.
  if (flags_ & kWindowModal)
    for (TWindow* child : children_) child->ReportCoveringTree(true);
}

void TWindow::SetFlags(uint32_t flags)
{
  uint32_t old = flags_;
  flags_ = (flags & kWindowChangeableMask) | (old & 0xFF);
  if ((old ^ flags_) & kWindowVisible) InvalidateTree();
  if ((old ^ flags_) & kWindowRedrawMark) gRedrawMarks += (flags_ & kWindowRedrawMark) ? 1 : -1;
  ReportCovering();
}

bool TWindow::AnyRedrawMark() { return gRedrawMarks > 0; }

bool TWindow::CoversModal(const TModalWindow& modal) const
{
  if (!(flags_ & kWindowCovers)) return false;
  if (GetWidth() == modal.GetWidth() && GetHeight() == modal.GetHeight()) return true;
  // A layer wider than what the player sees (the host fills the rest over every frame) is covered
  // by a window of the part shown.
  const TWindowManager* wm = GetWindowManager();
  const TPoint shown = wm ? wm->GetShownSize() : TPoint(0, 0);
  if (shown.x <= 0 || GetWidth() != shown.x || GetHeight() != shown.y) return false;
  const TRect mine = GetScreenRect(), layer = modal.GetScreenRect();
  return mine.left == layer.left && mine.top == layer.top;
}

void TWindow::ReportCovering()
{
  if (TModalWindow* modal = GetParentModal()) modal->SetCoveringChild(this, CoversModal(*modal));
}

void TWindow::ReportCoveringTree(bool attached)
{
  TModalWindow* modal = GetParentModal();
  if (!modal) return;
  modal->SetCoveringChild(this, attached && CoversModal(*modal));
  // A layer inside keeps its own windows; it answers for itself to this one.
  if (flags_ & kWindowModal) return;
  for (TWindow* child : children_) child->ReportCoveringTree(attached);
}

TModalWindow* TWindow::GetParentModal() const
{
  for (TWindow* p = parent_; p; p = p->parent_) {
    if (p->flags_ & kWindowModal)
      return p->IsKindOf(&TModalWindow::ClassId) ? static_cast<TModalWindow*>(p) : nullptr;
  }
  return nullptr;
}

bool TWindow::IsVisibleInTree() const
{
  for (const TWindow* w = this; w; w = w->parent_) {
    if (!w->IsVisible()) return false;
    if (w->flags_ & kWindowModal) return true;
  }
  return false;
}

bool TWindow::Contains(const TWindow* window) const
{
  for (; window; window = window->parent_)
    if (window == this) return true;
  return false;
}

TWindow* TWindow::FindChild(const TString& name, int depth)
{
  if (name_ == name) return this;
  if (depth == 0) return nullptr;
  int next = depth < 0 ? -1 : depth - 1;
  for (TWindow* child : children_)
    if (TWindow* found = child->FindChild(name, next)) return found;
  return nullptr;
}

TWindow* TWindow::HitTestChildren(const TPoint& point, TWindow* from)
{
  auto it = children_.begin();
  if (from) {
    while (it != children_.end() && *it != from) ++it;
  }
  for (; it != children_.end(); ++it) {
    TWindow* c = *it;
    if (VisibleFromLayer(c) && c->GetRect().Contains(point)) return c;
  }
  return this;
}

TWindow* TWindow::FindChildAt(const TPoint& point, int depth)
{
  if (depth == 0) return nullptr;
  TWindow* hit = HitTestChildren(point);
  if (hit == this) return this;
  return hit->FindChildAt(hit->ParentToLocal(point), depth < 0 ? -1 : depth - 1);
}

void TWindow::VisitChildren(TWindowSpider& spider, bool backwards)
{
  // A snapshot: visitors detach children as they go. Nothing is freed during a walk (deletion
  // waits for the next event), so a window that left meanwhile is merely skipped.
  std::vector<TWindow*> snapshot(children_.begin(), children_.end());
  if (backwards) {
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
      if ((*it)->parent_ == this && !spider.Visit(*it)) return;
  } else {
    for (TWindow* w : snapshot)
      if (w->parent_ == this && !spider.Visit(w)) return;
  }
}

namespace {

// The geometry rules on 64-bit values, so that no encoded value can overflow on the way.
int64_t Decode(int64_t p, int64_t extent, int64_t size, bool noNegative)
{
  if (p > 106666) return extent + p - kMax;
  if (p > 40000) return extent / 2 - size / 2 + p - kCenter;
  if (p < 0 && !noNegative) return extent + p;
  return p;
}

} // namespace

int32_t TWindow::DecodePosition(int32_t p, int32_t extent, int32_t size, bool noNegative)
{
  return ClampToInt32(Decode(p, extent, size, noNegative));
}

bool TWindow::ApplyAxisGeometry(int32_t& position, int32_t& size, int32_t extent, bool hasParent,
                                bool alignCentre, bool alignFar, bool noNegative)
{
  int64_t p = position, s = size;
  const int64_t e = extent;
  if (p < 40000 || p > 106666) {
    if (alignCentre) {
      if (s == 0) return false;
      p -= s / 2;
    } else if (alignFar) {
      if (s == 0) return false;
      p -= s;
    }
  }
  if (hasParent) {
    if (s >= 0 && s <= 80000) {
      p = Decode(p, e, s, noNegative);
    } else if (s > 80000 && p <= 40000) {
      p = Decode(p, e, s, noNegative);
      s = e - p - (kMax - s);
    } else if (s < 0 && -s <= 80000) {
      s = -s;
      p = Decode(p, e, s, noNegative) - s;
    } else if (s < 0 && p <= 40000) {
      s = -s;
      const int64_t decoded = Decode(p, e, s, noNegative);
      s = decoded;
      p = kMax - decoded;
    } else {
      if (s < 0) s = -s;
      const int64_t t = s > 106666 ? s + e - kMax : s - kCenter;
      if (t >= 0) {
        p = p + e - (2 * t + kMax);
        s = 2 * t;
      } else {
        p = p + e + 2 * t - kMax;
        s = 0;
      }
    }
  }
  position = ClampToInt32(p);
  size = ClampToInt32(s);
  return true;
}

void TWindow::ApplyGeometry(const TWindowStyle& style)
{
  int32_t x = style.GetInt("x", 0);
  int32_t y = style.GetInt("y", 0);
  int32_t w = style.GetInt("w", GetWidth());
  int32_t h = style.GetInt("h", GetHeight());
  if (parent_) {
    if ((w < 0 || x < 0 || w > 80000 || x > 40000) && parent_->GetWidth() == 0) return;
    if ((h < 0 || y < 0 || h > 80000 || y > 40000) && parent_->GetHeight() == 0) return;
  }
  // A relative position needs a size; it is applied later, once the window has one.
  if ((x > 40000 || x < 0) && w == 0) return;
  if ((y > 40000 || y < 0) && h == 0) return;
  int32_t align = style.GetInt("align", -1);
  bool noNegative = align != -1;
  if (align == -1) align = 0;
  int32_t pw = parent_ ? parent_->GetWidth() : 0;
  int32_t ph = parent_ ? parent_->GetHeight() : 0;
  bool applyX = ApplyAxisGeometry(x, w, pw, parent_ != nullptr, align & kHAlignCenter,
                                  align & kHAlignRight, noNegative);
  bool applyY = ApplyAxisGeometry(y, h, ph, parent_ != nullptr, align & kVAlignCenter,
                                  align & kVAlignBottom, noNegative);
  // A coordinate or extent that is already non-zero stays.
  int32_t nx = applyX && left_ == 0 ? x : left_;
  int32_t ny = applyY && top_ == 0 ? y : top_;
  MoveTo(nx, ny);
  int32_t nw = applyX && GetWidth() == 0 ? w : GetWidth();
  int32_t nh = applyY && GetHeight() == 0 ? h : GetHeight();
  SetSize(nw, nh);
}

void TWindow::FitToChildren()
{
  GetLargest largest(GetWidth(), GetHeight());
  VisitChildren(largest);
  SetSize(largest.right_, largest.bottom_);
}

bool TWindow::DrawTree()
{
  if (!IsVisible()) return false;
  TRenderer* renderer = TRenderer::Get();
  TRect screen = GetScreenRect();
  TRect clip;
  clip.Intersect(screen, renderer->GetClipRect());
  if (clip.IsEmpty()) return true;
  renderer->PushViewport(screen);
  renderer->PushClipRect(clip);
  Draw();
  std::vector<TWindow*> order(children_.rbegin(), children_.rend());
  for (TWindow* child : order) {
    if (child->parent_ != this || (child->flags_ & kWindowModal)) continue;
    child->DrawTree();
  }
  PostDraw();
  renderer->PopViewport();
  renderer->PopClipRect();
  return true;
}

TWindowAnim* TWindow::GetAnimation()
{
  if (animation_) return animation_;
  TModalWindow* modal = IsKindOf(&TModalWindow::ClassId) ? static_cast<TModalWindow*>(this)
                                                          : GetParentModal();
  if (!modal) return nullptr;
  auto anim = std::make_unique<TWindowAnim>(this);
  anim->SetClock(&modal->GetClock());
  animation_ = anim.get();
  modal->AddTask(std::move(anim));
  return animation_;
}

void TWindow::SetAnimationTimer(int32_t delay, bool repeat, bool fromNow, bool catchUp)
{
  if (TWindowAnim* anim = GetAnimation()) anim->Schedule(delay, repeat, fromNow, catchUp);
}

void TWindow::StopAnimation()
{
  if (animation_) {
    animation_->Detach();
    animation_ = nullptr;
  }
}

void TWindow::ForgetAnimation(TWindowAnim* anim)
{
  if (animation_ == anim) animation_ = nullptr;
}

void TWindow::SendMessage(std::unique_ptr<TMessage> message)
{
  if (!message) return;
  TWindow* w = this;
  for (;;) {
    if (w->OnMessage(message->GetDeliveredMessage())) return;
    if (w->flags_ & kWindowModal) break;
    w = w->parent_;
    if (!w) return;
  }
  if (w->IsKindOf(&TModalWindow::ClassId)) {
    TWindow* focus = static_cast<TModalWindow*>(w)->GetFocusChild();
    if (focus && focus->OnMessage(message->GetDeliveredMessage())) return;
  }
  TWindowManager* wm = GetWindowManager();
  if (wm && wm->GetWindowScript()) wm->GetWindowScript()->QueueMessage(std::move(message), nullptr);
}

bool TWindow::DispatchEvent(const TPlatformEvent& event, bool focusDone)
{
  TWindowManager* wm = GetWindowManager();
  const TPoint point(event.x, event.y);
  // Key codes travel as signed bytes: letters are their upper-case codes, special keys negative.
  const int keyByte = static_cast<int8_t>(event.data & 0xFF);
  bool handled = false;
  switch (event.kind) {
    case TPlatformEvent::kLeftDown: handled = OnMouseDown(point); break;
    case TPlatformEvent::kOtherButton: handled = OnMouseButton(point, event.data); break;
    case TPlatformEvent::kLeftUp: handled = OnMouseUp(point); break;
    case TPlatformEvent::kMouseMove: handled = OnMouseMove(point); break;
    case TPlatformEvent::kMouseHover: handled = OnMouseHover(point); break;
    case TPlatformEvent::kKeyDown: handled = OnKeyDown(keyByte, event.modifiers); break;
    case TPlatformEvent::kKeyUp: handled = OnKeyUp(keyByte); break;
    case TPlatformEvent::kChar:
    case TPlatformEvent::kUnicodeChar:
      if (wm && wm->GetSwallowChar()) {
        wm->SetSwallowChar(false);
        handled = true;
      } else if (event.kind == TPlatformEvent::kChar) {
        handled = OnChar(static_cast<uint8_t>(event.data));
      } else {
        TString text = TString::FromCodePoint(static_cast<uint32_t>(event.data));
        handled = OnUnicodeChar(text);
        if (!handled && text.Length() == 1) handled = OnChar(static_cast<uint8_t>(text.CharAt(0)));
      }
      break;
    default: break;
  }
  if (event.kind == TPlatformEvent::kLeftDown && !focusDone) {
    for (TWindow* w = this; w; w = w->parent_) {
      if (w->flags_ & kWindowTakesFocus) {
        if (wm) wm->SetFocus(w);
        focusDone = true;
        break;
      }
    }
  }
  if (handled) return true;
  if (flags_ & kWindowModal) {
    if (wm && !IsEnabled("overlaymouse")) {
      if (event.kind == TPlatformEvent::kLeftUp)
        wm->PostMessage(std::make_unique<TMessage>(kPressAnyKey, "mouse:up"));
      else if (event.kind == TPlatformEvent::kKeyDown)
        wm->PostMessage(std::make_unique<TMessage>(kPressAnyKey, TString("raw:") + static_cast<char>(keyByte)));
    }
    return false;
  }
  TPlatformEvent copy = event;
  if (IsMouseKind(event.kind)) {
    TPoint p = LocalToParent(point);
    copy.x = p.x;
    copy.y = p.y;
  }
  if (!parent_) return false;
  // First the windows lying underneath at the same point, then the parent.
  auto& siblings = parent_->children_;
  TWindow* behind = nullptr;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (*it == this) {
      if (++it != siblings.end()) behind = *it;
      break;
    }
  }
  const TPoint inParent(copy.x, copy.y);
  if (behind) {
    TWindow* hit = parent_->HitTestChildren(inParent, behind);
    if (hit != parent_) {
      TPoint screen = parent_->LocalToScreen(inParent);
      TWindow* target = hit->FindChildAt(hit->ParentToLocal(inParent), -1);
      TPoint local = target->ScreenToLocal(screen);
      copy.x = local.x;
      copy.y = local.y;
      return target->DispatchEvent(copy, focusDone);
    }
  }
  return parent_->DispatchEvent(copy, focusDone);
}

bool GetLargest::Visit(TWindow* window)
{
  TRect r = window->GetRect();
  if (r.right > right_) right_ = r.right;
  if (r.bottom > bottom_) bottom_ = r.bottom;
  return true;
}

bool ChildrenDelete::Visit(TWindow* window)
{
  owner_->RemoveChild(window);
  if (TWindowManager* wm = GetWindowManager())
    wm->QueueDelete(window);
  else
    delete window;
  return true;
}

void ChildrenDelete::DeleteChildrenOf(TWindow* owner)
{
  ChildrenDelete spider(owner);
  owner->VisitChildren(spider);
}

bool TModalPoppedSpider::Visit(TWindow* window)
{
  window->VisitChildren(*this);
  window->OnModalPopped();
  return true;
}

bool TWindowClearFlags::Visit(TWindow* window)
{
  window->SetFlags(window->GetFlags() & mask_);
  if (recursive_) window->VisitChildren(*this);
  return true;
}
