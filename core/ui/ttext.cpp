// TText: a window showing a block of mark-up text, with string-table labels, scrolling, rotation and links.
#include "core/ui/ttext.h"

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/tluatable.h"
#include "core/ui/tbutton.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"

namespace {

// Shows mark-up text through a layout object that does the measuring, drawing and link finding.
// Init turns the style into font, label and rotation and calls CreateLayout; without a size no
// layout exists, and the methods that use it test for that. Changes of text, scroll position or
// hovered link ask the window manager for a redraw. A link is followed in two steps: the press
// remembers it, and a release on the same link presses the button it names.
void InvalidateTree()
{
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}

bool IsNumberLabel(const TString& label)
{
  // Accepts digits and dots, so "12.5" is a number but "-3" is not. An empty label would pass too,
  // but LookUpLabel returns before asking.
  for (int i = 0; i < label.Length(); ++i) {
    const char c = label.CharAt(i);
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

bool LabelLookupOn()
{
  TWindowManager* wm = GetWindowManager();
  if (!wm) return false;
  // The flag is read by swapping in 0 and putting the old value straight back; both calls are
  // needed, or the read would switch the flag off.
  const uint8_t value = wm->ExchangeScriptFlag(0);
  wm->ExchangeScriptFlag(value);
  return value != 0;
}

} // namespace

TText::TText() = default;

TText::~TText()
{
  TTextLayout::Delete(layout_);
  layout_ = nullptr;
}

std::unique_ptr<TWindow> TText::Create()
{
  return std::make_unique<TText>();
}

TString TText::LookUpLabel(const TString& label)
{
  if (!label.Length()) return label;
  // The order of the tests matters: "#42" loses its mark and becomes "42", a plain "42" stays as
  // it is, and only other labels reach the string table. Without a table the result is the
  // missing-text constant.
  if (label.CharAt(0) == '#') return label.Substr(1);
  if (IsNumberLabel(label)) return label;
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
  return strings ? strings->GetString(label) : TString(TStringTable::kMissing);
}

void TText::Init(const TWindowStyle& style)
{
  TString fontName("__DEFAULT");
  int pointSize = 16;
  TVec4 colour(0, 1, 0, 1);
  if (std::unique_ptr<TLuaTable> font = style.GetTable("font")) {
    fontName = font->GetStringAt(1, fontName);
    pointSize = luaL_num2int(font->GetNumberAt(2, 16));
    colour = font->GetColorAt(3, colour);
  }
  // An explicit size of 0 becomes 12, whereas a style without a font table keeps 16.
  if (pointSize == 0) pointSize = 12;
  const TString name = style.GetString("name", TString());
  TString label = style.GetString("label", TString());
  if (label.Length() && LabelLookupOn()) label = LookUpLabel(label);
  const int32_t defflags = style.GetInt("defflags", 0);
  const int32_t flags = style.GetInt("flags", defflags);
  const int32_t padding = style.GetInt("padding", 0);
  const float rotation = static_cast<float>(style.GetNumber("rotation", 0));
  int32_t originX = style.GetInt("rotationOriginX", 0);
  int32_t originY = style.GetInt("rotationOriginY", 0);
  const int32_t rotationAlign = style.GetInt("rotationAlign", 0);

  TWindow::Init(style);

  // Tested after the base Init, which settles the size. One zero side is enough to stop, leaving
  // the window without a layout.
  if (GetWidth() == 0 || GetHeight() == 0) {
    DebugLog("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name.CStr(), label.CStr());
    return;
  }
  padding_ = padding;
  CreateLayout(label, GetWidth(), GetHeight(), flags, fontName, pointSize, colour);
  if (rotation != 0.0f) {
    TWindow* parent = GetParent();
    // Copies, so that working out the rotation origin leaves the window's own size alone. Bits 1
    // and 2 of rotationAlign go with the x axis, 4 and 8 with the y axis.
    int32_t w = GetWidth();
    int32_t h = GetHeight();
    ApplyAxisGeometry(originX, w, parent ? parent->GetWidth() : 0, parent != nullptr, (rotationAlign & 1) != 0,
                      (rotationAlign & 2) != 0, false);
    ApplyAxisGeometry(originY, h, parent ? parent->GetHeight() : 0, parent != nullptr, (rotationAlign & 4) != 0,
                      (rotationAlign & 8) != 0, false);
    SetRotation(rotation, originX, originY);
  }
}

bool TText::CreateLayout(const TString& text, int width, int height, int flags, const TString& fontName,
                         int pointSize, const TVec4& colour)
{
  // Refused before the old layout is deleted, so a failed call keeps the text already shown.
  if (width == 0 || height == 0) return false;
  TTextLayout::Delete(layout_);
  // Created empty; SetText below then fills it and asks for the redraw.
  layout_ = TTextLayout::Create(TString(), width, height, flags, fontName.CStr(), pointSize, colour);
  SetSize(width, height);
  SetText(text);
  return true;
}

void TText::SetRotation(float degrees, int originX, int originY)
{
  if (layout_) layout_->SetRotation(degrees, originX, originY);
}

void TText::SetText(const TString& text)
{
  // The same text again costs neither a new layout pass nor a redraw.
  if (!layout_ || layout_->GetText() == text) return;
  InvalidateTree();
  layout_->SetText(text);
}

TString TText::GetText() const
{
  return layout_ ? layout_->GetText() : TString();
}

void TText::Draw()
{
  if (!layout_) return;
  TRenderer* renderer = TRenderer::Get();
  End2dGuard guard(renderer->IsIn2d() ? false : renderer->Begin2d());
  layout_->Draw(TVec2(0, 0), static_cast<unsigned int>(GetHeight()), scale_, padding_, alpha_, TTextTargetRef());
}

void TText::OnScroll(float fraction, int /*extra*/)
{
  if (!layout_) return;
  const int fitting = layout_->GetLinesFitting(scale_, padding_);
  // With 10 lines fitting, a bias of 2 and a fraction of 0.5 the position becomes 6.
  const float v = (static_cast<float>(fitting) + scrollBias_) * fraction;
  if (v != layout_->GetScrollPosition()) {
    layout_->SetScrollPosition(v);
    InvalidateTree();
  }
}

bool TText::OnMouseDown(const TPoint& point)
{
  if (!layout_) return false;
  pressedLink_ = layout_->GetLinkAt(point, padding_);
  // A press beside any link is not consumed, and the empty string makes the matching release be
  // ignored too.
  return pressedLink_.Length() != 0;
}

bool TText::OnMouseMove(const TPoint& point)
{
  if (!layout_ || !layout_->UpdateHoverLink(&point, padding_)) return false;
  InvalidateTree();
  // Listening starts when the hovered link changes and ends in OnMouseLeave, which also clears the
  // hover.
  if (TWindowManager* wm = GetWindowManager()) wm->AddMouseListener(this);
  return true;
}

bool TText::OnMouseLeave()
{
  if (layout_) layout_->UpdateHoverLink(nullptr, padding_);
  InvalidateTree();
  if (TWindowManager* wm = GetWindowManager()) wm->RemoveMouseListener(this);
  return true;
}

bool TText::OnMouseUp(const TPoint& point)
{
  if (!pressedLink_.Length()) return false;
  // Copied and cleared before the button is pressed, so one press is followed at most once and the
  // name does not depend on the member.
  const TString pressed = pressedLink_;
  pressedLink_ = TString();
  // Releasing elsewhere cancels the link, but the event still counts as handled because the press
  // was taken.
  if (!layout_ || layout_->GetLinkAt(point, padding_) != pressed) return true;
  // The link text is a window name, looked up within this text's own modal layer. The kind is
  // checked before the cast, since that name can belong to another sort of window.
  TWindow* layer = GetParentModal();
  TWindow* w = layer ? layer->FindChild(pressed, -1) : nullptr;
  if (!w)
    DebugLog("ERROR: Command window %s not found", pressed.CStr());
  else if (!w->IsKindOf(&TButton::ClassId))
    DebugLog("ERROR: Command window %s not a derived class of TButton", pressed.CStr());
  else
    static_cast<TButton*>(w)->SendPressMessages();
  return true;
}
