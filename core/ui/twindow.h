// TWindow: the node of the window tree and base of every window class; geometry, hit tests, drawing, walkers.
#pragma once

#include "core/base/tclamp.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "core/base/tclassid.h"
#include "core/base/trect.h"
#include "core/base/tstring.h"

struct TPlatformEvent;
class TMessage;
class TModalWindow;
class TWindow;
class TWindowAnim;
class TWindowSpider;
class TWindowStyle;

// Makes a new window of one registered type (a factory may hold what its windows are made over);
// the caller attaches the window to a parent, which owns it.
using TWindowFactory = std::function<std::unique_ptr<TWindow>()>;

// Script constants of the geometry encoding.
constexpr int32_t kCenter = 80000;
constexpr int32_t kMax = 160000;
// "align" bits.
enum : int32_t {
  kHAlignLeft = 0,
  kHAlignCenter = 1,
  kHAlignRight = 2,
  kVAlignTop = 0,
  kVAlignCenter = 4,
  kVAlignBottom = 8,
};

// Window flag bits. Bits 0-7 belong to the class; SetFlags changes bits 8-15 only.
enum : uint32_t {
  kWindowModal = 0x1,        // a layer of the modal stack
  kWindowTakesFocus = 0x2,   // a left-button press inside makes it the focus window
  kWindowGroupStart = 0x8,   // first of a radio-button group
  kWindowVisible = 0x100,
  kWindowRedrawMark = 0x400, // cleared over the tree before every frame that finds it set
  kWindowCovers = 0x800,     // opaque; covers its modal when of the modal's size
  kWindowChangeableMask = 0xFF00,
};


// Declares the class identity of a window class and answers IsKindOf for it and its bases.
#define MG_WINDOW_CLASS(Name, Base) MG_CLASS_IDENTITY(Name, Base)

class TWindow {
 public:
  TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  static const char* ClassId() { return "TWindow"; }
  // Factory of the window type "Window".
  static std::unique_ptr<TWindow> Create();
  // Whether any window holds kWindowRedrawMark (a frame clears it over the tree only then).
  static bool AnyRedrawMark();
  static TWindowFactory GetCreator() { return &TWindow::Create; }

  // The virtual operations, in slot order.
  virtual const char* GetClassName() const { return "TWindow"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TWindow::ClassId; }
  virtual ~TWindow();
  // Called when attached with activation (false vetoes it) and when a layer is pushed.
  virtual bool OnActivate() { return true; }
  virtual bool AuxQuery() { return false; }
  // Name, then geometry.
  virtual void Init(const TWindowStyle& style);
  // After the children exist: "fit", then the geometry again.
  virtual void PostInit(const TWindowStyle& style);
  virtual void Draw() {}
  virtual void PostDraw() {}
  // The child goes to the front (topmost); owned from then on unless the attachment fails, when
  // the caller keeps it.
  virtual bool AddChild(TWindow* child, bool activate);
  // Detaches without deleting; the caller owns the child again.
  virtual void RemoveChild(TWindow* child);
  virtual void OnModalPopped() {}
  virtual void OnScroll(float /*fraction*/, int /*extra*/) {}
  // True when handled; a handled message is deleted by the sender.
  virtual bool OnMessage(TMessage* /*message*/) { return false; }
  // True keeps the animation ticking.
  virtual bool OnTaskAnimate() { return false; }
  // Points are in the window's own coordinates.
  virtual bool OnMouseDown(const TPoint& /*point*/) { return false; }
  virtual bool OnMouseButton(const TPoint& /*point*/, int /*code*/) { return false; }
  virtual bool OnMouseUp(const TPoint& /*point*/) { return false; }
  virtual bool OnMouseMove(const TPoint& /*point*/) { return false; }
  virtual bool OnMouseLeave() { return false; }
  virtual bool AuxCheck() { return false; }
  virtual bool OnChar(uint8_t /*byte*/) { return false; }
  // One character as UTF-8.
  virtual bool OnUnicodeChar(const TString& /*text*/) { return false; }
  // key: the framework key code; modifiers: the TPlatformEvent modifier bits.
  virtual bool OnKeyDown(int /*key*/, int /*modifiers*/) { return false; }
  virtual bool OnKeyUp(int /*key*/) { return false; }
  virtual bool OnMouseHover(const TPoint& /*point*/) { return false; }
  virtual void OnSetFocus(TWindow* /*previous*/) {}
  virtual void AuxNotify(int /*value*/) {}

  // Names and identity.
  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }
  uint32_t GetSerialId() const { return serialId_; }
  // Whether a window with that serial id still lives at that address.
  static bool IsLive(const TWindow* window, uint32_t serialId);
  // The serial id as "%8x".
  TString GetIdString() const;

  // Geometry (parent coordinates; right and bottom exclusive).
  TRect GetRect() const { return TRect(left_, top_, right_, bottom_); }
  int32_t GetWidth() const { return ClampToInt32(int64_t{right_} - left_); }
  int32_t GetHeight() const { return ClampToInt32(int64_t{bottom_} - top_); }
  TRect GetScreenRect() const;
  TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
  TPoint ScreenToLocal(const TPoint& p) const;
  TPoint LocalToScreen(const TPoint& p) const;
  TPoint ParentToLocal(const TPoint& p) const
  {
    return TPoint(ClampToInt32(int64_t{p.x} - left_), ClampToInt32(int64_t{p.y} - top_));
  }
  TPoint LocalToParent(const TPoint& p) const
  {
    return TPoint(ClampToInt32(int64_t{p.x} + left_), ClampToInt32(int64_t{p.y} + top_));
  }
  void MoveTo(int32_t x, int32_t y);
  void SetSize(int32_t width, int32_t height);

  // Flags.
  uint32_t GetFlags() const { return flags_; }
  // Replaces bits 8-15 only.
  void SetFlags(uint32_t flags);
  bool IsVisible() const { return (flags_ & kWindowVisible) != 0; }
  // Bit 0x8 lies outside what SetFlags changes, so a radio group's first button sets it here.
  void SetGroupStart(bool on) { on ? AddFlagBits(kWindowGroupStart) : ClearFlagBits(kWindowGroupStart); }

  // Tree.
  // No window lies deeper than this below its root, so that every walk of the tree (drawing,
  // searching, deleting) stays within the stack; AddChild refuses what would go deeper.
  static constexpr int kMaxTreeDepth = 256;
  // Ancestors above this window.
  int GetDepth() const;
  TWindow* GetParent() const { return parent_; }
  // Front = topmost.
  const std::list<TWindow*>& GetChildren() const { return children_; }
  TModalWindow* GetParentModal() const;
  bool IsVisibleInTree() const;
  // True when window is this one or lies inside it.
  bool Contains(const TWindow* window) const;
  TWindow* FindChild(const TString& name, int depth = -1);
  // The first visible child (from `from` onward) under the point, else this window.
  TWindow* HitTestChildren(const TPoint& point, TWindow* from = nullptr);
  // The deepest visible window under the point; none for depth 0.
  TWindow* FindChildAt(const TPoint& point, int depth = -1);
  // Front to back, or back to front (creation order) when backwards; stops when Visit says so.
  void VisitChildren(TWindowSpider& spider, bool backwards = false);

  // Style geometry.
  void FitToChildren();
  void ApplyGeometry(const TWindowStyle& style);
  static int32_t DecodePosition(int32_t p, int32_t extent, int32_t size, bool noNegative);
  // One axis: position and size in, resolved in place; false when the axis is left alone.
  static bool ApplyAxisGeometry(int32_t& position, int32_t& size, int32_t extent, bool hasParent,
                                bool alignCentre, bool alignFar, bool noNegative);

  // Drawing: false when not visible.
  bool DrawTree();

  // Animation on the enclosing modal's clock.
  TWindowAnim* GetAnimation();
  void SetAnimationTimer(int32_t delay, bool repeat, bool fromNow, bool catchUp);
  void StopAnimation();
  // Called by the animation task as it goes away.
  void ForgetAnimation(TWindowAnim* anim);

  // Messages and input.
  // Sent up to the modal layer, then its focus child, then the window script's queue.
  void SendMessage(std::unique_ptr<TMessage> message);
  // One input event, with bubbling to the windows underneath and to the parent.
  bool DispatchEvent(const TPlatformEvent& event, bool focusDone = false);

 private:
  // Levels of descendants below this window (0 without children).
  int GetSubtreeHeight() const;
  // Whether this window hides everything under it in that layer.
  bool CoversModal(const TModalWindow& modal) const;
  // Tells the enclosing modal whether this window now covers it.
  void ReportCovering();
  // The same for this window and those inside it (not past a layer inside), or, not attached, that
  // none of them covers it any more.
  void ReportCoveringTree(bool attached);

  TWindow* parent_ = nullptr;
  std::list<TWindow*> children_;
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  TString name_;
  uint32_t flags_ = kWindowVisible;
  uint32_t serialId_ = 0;
  TWindowAnim* animation_ = nullptr;

 protected:
  // Sets fixed class bits (0-7) or any bits directly: constructors and radio groups.
  void AddFlagBits(uint32_t bits) { flags_ |= bits; }
  // Deletes every child, front to back (destructors of layers that must go before their members).
  void DeleteChildren();
  void ClearFlagBits(uint32_t bits) { flags_ &= ~bits; }
  friend class TWindowManager;
};

// A visitor over a window's children.
class TWindowSpider {
 public:
  virtual ~TWindowSpider() = default;
  // False stops the walk.
  virtual bool Visit(TWindow* window) = 0;
};

// Raises the running largest right and bottom over the visited windows.
class GetLargest : public TWindowSpider {
 public:
  GetLargest(int32_t right, int32_t bottom) : right_(right), bottom_(bottom) {}
  bool Visit(TWindow* window) override;
  int32_t right_, bottom_;
};

// Detaches every visited child from its owner and queues it for deletion.
class ChildrenDelete : public TWindowSpider {
 public:
  explicit ChildrenDelete(TWindow* owner) : owner_(owner) {}
  bool Visit(TWindow* window) override;
  // The walk itself over a copy of the list, since each visit changes it.
  static void DeleteChildrenOf(TWindow* owner);

 private:
  TWindow* owner_;
};

// Children first, then the window's own OnModalPopped.
class TModalPoppedSpider : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
};

// flags AND mask on every visited window (and its descendants when recursive).
class TWindowClearFlags : public TWindowSpider {
 public:
  TWindowClearFlags(uint32_t mask, bool recursive) : mask_(mask), recursive_(recursive) {}
  bool Visit(TWindow* window) override;

 private:
  uint32_t mask_;
  bool recursive_;
};
