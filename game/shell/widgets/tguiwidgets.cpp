// The game's menu widgets.
#include "game/shell/widgets/tguiwidgets.h"

#include <cstdlib>

#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/script/tluatable.h"
#include "core/sound/tsound.h"
#include "core/sound/tsoundmanager.h"
#include "core/ui/timage.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/sound/tzrgamesound.h"

// ---- TGUI_MenuButton

TGUI_MenuButton::TGUI_MenuButton() = default;

std::unique_ptr<TWindow> TGUI_MenuButton::Create() { return std::make_unique<TGUI_MenuButton>(); }

void TGUI_MenuButton::Init(const TWindowStyle& style) {
  TButton::Init(style);
  // A push button's fourth picture is its disabled one; a toggle's four are its states, so its
  // disabled picture is named on its own.
  TString disabled = style.GetString("disabledimage", TString());
  if (!disabled.Length() && GetType() == kPush)
    if (std::unique_ptr<TLuaTable> graphics = style.GetTable("graphics")) disabled = graphics->GetStringAt(4, TString());
  if (disabled.Length()) disabledImage_ = TTexture::Get(disabled, 0);
  enabled_ = true;
}

void TGUI_MenuButton::Draw() {
  if (enabled_) return;
  if (GetType() == kPush) {
    // Layer 3 holds no state image, so only what is filed under every layer (the label) shows.
    SelectLayer(3);
    DrawDisabledImage(1.0f);
  } else if (GetType() == kToggle) {
    SelectLayer(GetToggleState() ? 1 : 0);
  }
}

void TGUI_MenuButton::PostDraw() {
  // A disabled toggle keeps its state in view under a veil of its disabled picture, label and all.
  if (!enabled_ && GetType() == kToggle) DrawDisabledImage(kToggleVeil);
}

void TGUI_MenuButton::DrawDisabledImage(float alpha) {
  TRenderer* renderer = TRenderer::Peek();
  if (!disabledImage_ || !renderer) return;
  End2dGuard guard(renderer->Begin2d());
  if (guard.Began()) disabledImage_->DrawAt(GetWidth() / 2.0f, GetHeight() / 2.0f, alpha, 1.0f, 0.0f, 0);
}

void TGUI_MenuButton::SetEnabled(bool on) {
  if (enabled_ && !on) {
    if (TWindowManager* manager = GetWindowManager(); manager && manager->IsMouseListener(this))
      manager->RemoveMouseListener(this);
    if (GetState() != kStateNormal) SetState(kStateNormal);
  }
  enabled_ = on;
  if (on && GetType() == kToggle) SelectLayer(GetToggleState() ? 1 : 0);
}

bool TGUI_MenuButton::OnMouseDown(const TPoint& point) { return enabled_ ? TButton::OnMouseDown(point) : false; }

bool TGUI_MenuButton::OnMouseMove(const TPoint& point) {
  if (enabled_) TButton::OnMouseMove(point);
  return false;
}

bool TGUI_MenuButton::OnMouseLeave() { return enabled_ ? TButton::OnMouseLeave() : false; }

// ---- TGUI_Slider

TGUI_Slider::TGUI_Slider() = default;

std::unique_ptr<TWindow> TGUI_Slider::Create() { return std::make_unique<TGUI_Slider>(); }

void TGUI_Slider::Init(const TWindowStyle& style) {
  TSlider::Init(style);
  // The framework slider sizes its cross axis to its rail and thumb; this one has neither, which
  // would leave it zero high (nothing drawn, nothing to click). It keeps the size it was given.
  const int w = style.GetInt("w", 0), h = style.GetInt("h", 0);
  if (IsHorizontal() && h > GetHeight()) SetSize(GetWidth(), h);
  if (!IsHorizontal() && w > GetWidth()) SetSize(w, GetHeight());
  lightX_ = 0;
  background_ = TTexture::Get(style.GetString("bg", "assets/menu/light_on"), 0);
  light_ = TTexture::Get(style.GetString("roll", "assets/menu/light_on"), 0);
  litLight_ = TTexture::Get(style.GetString("rollover", "assets/menu/light_on"), 0);
  const TRect r = GetRect();
  lightY_ = r.top + (r.bottom - r.top) / 2;
  // A slider without width has no light to size.
  const int width = GetWidth();
  lightWidth_ = width > 0 ? static_cast<float>(style.GetInt("rollw", 0)) / static_cast<float>(width) : 0.0f;
  hoverSound_ = style.GetString("soundover", "");
  pressSound_ = style.GetString("soundpress", "");
  lit_ = false;
  GripByTheLight();
}

// Without a thumb picture the framework thumb is nothing wide, and no press could land on it to
// drag: an invisible thumb the light's size is the grip. A press first moves the value to the
// pointer, so the thumb then lies under it and the drag starts wherever the slider is pressed.
void TGUI_Slider::GripByTheLight() {
  TImage* thumb = GetThumb();
  if (!thumb || thumb->GetWidth() > 0 || thumb->GetHeight() > 0) return;
  // The light's width along the rail ("rollw"), else its picture's.
  int grip = static_cast<int>(lightWidth_ * static_cast<float>(GetWidth()) + 0.5f);
  if (grip <= 0 && light_) grip = IsHorizontal() ? light_->GetWidth() : light_->GetHeight();
  if (grip <= 0) return;
  if (IsHorizontal())
    thumb->SetSize(grip, GetHeight());
  else
    thumb->SetSize(GetWidth(), grip);
  PlaceThumb();
}

void TGUI_Slider::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!on) {
    lit_ = false;
    TSlider::OnMouseLeave();
  }
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

float TGUI_Slider::PlaceLight(float value) {
  const float half = lightWidth_ / 2.0f;
  float placed = value < half ? half : value;
  if (placed > 1.0f - half) placed = 1.0f - half;
  const int x = static_cast<int>(static_cast<float>(GetRect().left) + static_cast<float>(GetWidth()) * placed);
  // The frame is drawn again only when something asks for it: a light that moved does.
  if (x != lightX_)
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  lightX_ = x;
  return value < half ? 0.0f : value;
}

bool TGUI_Slider::OnMouseDown(const TPoint& point) {
  if (!enabled_) return false;
  if (pressSound_.Length()) GetGameSound().PlayEffect(pressSound_);
  const int width = GetWidth();
  if (width > 0) SetValue(static_cast<float>(point.x) / static_cast<float>(width), false);
  return TSlider::OnMouseDown(point);
}

bool TGUI_Slider::OnMouseMove(const TPoint& point) {
  if (!enabled_) return false;
  const TRect r = GetRect();
  const int halfW = light_ ? light_->GetWidth() / 2 : 0;
  const int halfH = light_ ? light_->GetHeight() / 2 : 0;
  if (!lit_ && std::abs(r.left + point.x - lightX_) < halfW && std::abs(r.top + point.y - lightY_) < halfH) {
    lit_ = true;
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
    if (hoverSound_.Length()) GetGameSound().PlayEffect(hoverSound_);
  }
  return TSlider::OnMouseMove(point);
}

bool TGUI_Slider::OnMouseLeave() {
  if (lit_)
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  lit_ = false;
  return TSlider::OnMouseLeave();
}

void TGUI_Slider::Draw() {
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  End2dGuard guard(renderer->IsIn2d() ? false : renderer->Begin2d());
  if (!guard.Began() && !renderer->IsIn2d()) return;
  // The light's place is kept in the parent's coordinates. The slider is drawn both by its screen
  // (in the screen's viewport) and by the window tree (in its own): the offset from whatever
  // viewport is current to the parent's origin puts both paintings on the same pixels.
  const TRect r = GetRect();
  const TRect screen = GetScreenRect();
  const TRect viewport = renderer->GetViewport();
  const float dx = static_cast<float>(screen.left - r.left - viewport.left);
  const float dy = static_cast<float>(screen.top - r.top - viewport.top);
  const float alpha = enabled_ ? 1.0f : kDisabledAlpha;
  if (background_)
    background_->DrawAt(dx + r.left + GetWidth() / 2.0f, dy + r.top + GetHeight() / 2.0f, alpha, 1.0f, 0.0f, 0);
  const TTextureRef& light = (lit_ || IsDragging()) ? litLight_ : light_;
  if (light) light->DrawAt(dx + static_cast<float>(lightX_), dy + static_cast<float>(lightY_), alpha, 1.0f, 0.0f, 0);
}

// ---- TGUI_DragWindow

TGUI_DragWindow::~TGUI_DragWindow() {
  if (dragging_)
    if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseListener(this);
}

std::unique_ptr<TWindow> TGUI_DragWindow::Create() { return std::make_unique<TGUI_DragWindow>(); }

bool TGUI_DragWindow::OnMouseDown(const TPoint& point) {
  dragging_ = point.y < kGripHeight;
  if (dragging_) {
    grab_ = point;
    if (TWindowManager* manager = GetWindowManager()) manager->AddMouseListener(this);
    return true;
  }
  TWindow* hit = FindChildAt(point, -1);
  return hit && hit != this && Contains(hit) && hit->IsVisibleInTree();
}

bool TGUI_DragWindow::OnMouseMove(const TPoint& point) {
  if (!dragging_) return false;
  const TRect r = GetRect();
  MoveTo(r.left + point.x - grab_.x, r.top + point.y - grab_.y);
  return true;
}

void TGUI_DragWindow::StopDragging() {
  dragging_ = false;
  if (TWindowManager* manager = GetWindowManager()) manager->RemoveMouseListener(this);
}

bool TGUI_DragWindow::OnMouseUp(const TPoint&) {
  StopDragging();
  return false;
}

bool TGUI_DragWindow::OnMouseLeave() {
  StopDragging();
  return true;
}

// ---- TCustomTextEdit

namespace {

TCustomTextEdit::TTypingSoundHost gTypingHost;

bool IsAsciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void TCustomTextEdit::SetTypingSoundHost(TTypingSoundHost host) { gTypingHost = std::move(host); }

TCustomTextEdit::TCustomTextEdit() {
  // Kept loaded while the field exists, so the first key plays at once.
  for (const char* name : kTypingSounds) sounds_.AddAsset(name, nullptr, true);
}

TCustomTextEdit::~TCustomTextEdit() {
  if (hintLayout_) TTextLayout::Delete(hintLayout_);
}

std::unique_ptr<TWindow> TCustomTextEdit::Create() { return std::make_unique<TCustomTextEdit>(); }

bool TCustomTextEdit::IsNameCharacter(uint32_t c) {
  if (c == ' ' || IsAsciiLetter(c)) return true;
  // Latin-1's letters (not its signs, nor the multiplication and division signs), Latin
  // Extended-A and -B, Greek and Cyrillic; whether the font draws one is asked separately.
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x386 && c <= 0x3FF) return c != 0x387 && c != 0x3F6;
  return c >= 0x400 && c <= 0x52F && !(c >= 0x482 && c <= 0x489);
}

int TCustomTextEdit::MaxNameBytes() { return SProfile::kMaxText; }

void TCustomTextEdit::Init(const TWindowStyle& style) {
  const bool hint = style.GetBool("clearinitial", false);
  enableWindow_ = style.GetString("enablewindow", "");
  messageWindow_ = style.GetString("messagewindow", "");
  fontName_ = "__DEFAULT";
  TVec4 colour(0, 1, 0, 1);
  if (std::unique_ptr<TLuaTable> font = style.GetTable("font")) {
    fontName_ = font->GetStringAt(1, fontName_);
    pointSize_ = static_cast<int>(font->GetNumberAt(2, 16));
    colour = font->GetColorAt(3, colour);
  }
  TTextEdit::Init(style);
  // A name is text in the game's own encoding: UTF-8 unless the game runs on 8-bit text.
  SetUtf8(style.GetBool("utf8", IsEnabled("utf8mode")));
  if (!hint) return;
  // The label is the hint: drawn on its own layout, paler than typed text, while the field
  // itself starts empty.
  hint_ = TTextEdit::GetText();
  TTextEdit::SetText(TString());
  initialCleared_ = !hint_.Length();
  if (initialCleared_ || GetWidth() <= 0 || GetHeight() <= 0) return;
  colour.w *= 0.55f;
  hintLayout_ = TTextLayout::Create(hint_, GetWidth() - kHintIndent, GetHeight(),
                                    style.GetInt("flags", style.GetInt("defflags", 0)), fontName_.CStr(),
                                    pointSize_ > 0 ? pointSize_ : 12, colour);
}

void TCustomTextEdit::Draw() {
  TTextEdit::Draw();
  if (initialCleared_ || !hintLayout_) return;
  TRenderer* renderer = TRenderer::Get();
  End2dGuard guard(renderer->IsIn2d() ? false : renderer->Begin2d());
  hintLayout_->Draw(TVec2(static_cast<float>(kHintIndent), 0), static_cast<unsigned>(GetHeight()), GetScale(),
                    GetPadding(), 1.0f, TTextTargetRef());
}

void TCustomTextEdit::SetText(const TString& text) {
  // A text put into the field (by its script) takes the hint's place.
  if (text.Length()) ClearHint();
  TTextEdit::SetText(text);
}

void TCustomTextEdit::OnSetFocus(TWindow* previous) {
  TTextEdit::OnSetFocus(previous);
  if (TModalWindow* layer = GetParentModal())
    if (layer->GetFocusChild() != this) layer->SetFocusChild(this);
}

void TCustomTextEdit::ClearHint() {
  if (initialCleared_) return;
  initialCleared_ = true;
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

bool TCustomTextEdit::OnMouseUp(const TPoint& point) {
  if (!initialCleared_) {
    ClearHint();
    UpdateEnableWindow(0);
    return true;
  }
  return TText::OnMouseUp(point);
}

const char* TCustomTextEdit::Refusal(const TString& text, uint32_t codePoint) const {
  if (!IsNameCharacter(codePoint) || (codePoint >= 0x80 && !IsUtf8())) return kRefusedLetter;
  if (!CanDraw(codePoint)) return kRefusedGlyph;
  const TString character = TString::FromCodePoint(codePoint);
  const int count = IsUtf8() ? CharCount(text) + 1 : text.Length() + character.Length();
  if (count > GetMaxLength() || text.Length() + character.Length() > MaxNameBytes()) return kRefusedFull;
  if (!FitsTheField(text + character)) return kRefusedFull;
  return nullptr;
}

bool TCustomTextEdit::FitsTheField(const TString& text) const {
  if (GetWidth() <= 0) return true;
  TTextLayout* probe = TTextLayout::Create(MarkupLiteral(text), GetWidth(), GetHeight(), 0, fontName_.CStr(),
                                           pointSize_ > 0 ? pointSize_ : 16, TVec4{0, 0, 0, 1});
  const bool fits = !probe || probe->GetLineCount() <= 1;
  if (probe) TTextLayout::Delete(probe);
  return fits;
}

bool TCustomTextEdit::FilterChar(int kind, int code) {
  ClearHint();
  if (kind == kFilterEdit && code == 8) {
    UpdateEnableWindow(-1);
    return true;
  }
  if (kind == kFilterInsert)
    return code >= 0 && code < 0x80 && IsNameCharacter(static_cast<uint32_t>(code)) && (code != ' ' || GetText().Length());
  return true;
}

bool TCustomTextEdit::FilterUnicodeChar(int kind, uint32_t codePoint) {
  ClearHint();
  if (!GetText().Length() && codePoint == 32) {
    SetText(TString());
    return false;
  }
  if (kind == kFilterInsert) {
    if (const char* why = Refusal(GetText(), codePoint)) {
      ShowMessage(ShellText(why));
      return false;
    }
    UpdateEnableWindow(+1);
    return true;
  }
  return TTextEdit::FilterUnicodeChar(kind, codePoint) && TTextEdit::FilterChar(kind, static_cast<int>(codePoint));
}

bool TCustomTextEdit::OnUnicodeChar(const TString& text) {
  const TString before = GetText();
  const bool handled = TTextEdit::OnUnicodeChar(text);
  AfterKey(before);
  return handled;
}

bool TCustomTextEdit::OnKeyDown(int key, int modifiers) {
  const bool paste = (key == 'V' && (modifiers & TPlatformEvent::kControl)) || key == mgkey::kInsert;
  if (paste) {
    Paste();
    return true;
  }
  const TString before = GetText();
  const bool handled = TTextEdit::OnKeyDown(key, modifiers);
  AfterKey(before);
  return handled;
}

// A pasted name obeys the typing rules; what they refuse is said, as for a typed character.
void TCustomTextEdit::Paste() {
  ClearHint();
  TPlatform* platform = TPlatform::GetInstance();
  const TString clip = platform ? platform->StringFromClipboard() : TString();
  TString name = GetText();
  const char* why = nullptr;
  for (int i = 0; i < clip.Length();) {
    int n = 0;
    const uint32_t c = DecodeUtf8(clip.CStr() + i, &n);
    i += n > 0 ? n : 1;
    // Line ends and other control bytes are no characters of a name; leading blanks go too.
    if (c < 32 || (c == ' ' && !name.Length())) continue;
    const char* refused = Refusal(name, c);
    if (!refused) {
      name += TString::FromCodePoint(c);
      continue;
    }
    if (!why) why = refused;
    if (refused == kRefusedFull) break;
  }
  const TString before = GetText();
  SetText(name);
  UpdateEnableWindow(0);
  if (why)
    ShowMessage(ShellText(why));
  else if (!(name == before))
    ShowMessage(TString());
  if (TWindowManager* manager = GetWindowManager())
    manager->PostMessage(std::make_unique<TMessage>(kTextEditChanged, GetName()));
}

void TCustomTextEdit::AfterKey(const TString& before) {
  UpdateEnableWindow(0);
  if (GetText() == before) return;
  ShowMessage(TString());
  PlayTypingSound();
}

void TCustomTextEdit::ShowMessage(const TString& text) {
  if (!messageWindow_.Length()) return;
  TModalWindow* modal = GetParentModal();
  auto* message = dynamic_cast<TText*>(modal ? modal->FindChild(messageWindow_) : nullptr);
  if (message && !(message->GetText() == text)) message->SetText(text);
}

void TCustomTextEdit::PlayTypingSound() {
  const char* name = kTypingSounds[nextSound_];
  nextSound_ = (nextSound_ + 1) % 4;
  if (gTypingHost.play) {
    gTypingHost.play(name);
    return;
  }
  if (!HasSoundDevice()) return;
  std::shared_ptr<TSound> sound = AssetAsSound(sounds_.GetAsset(name).get());
  if (!sound) return;
  // The typing group is heard at the effects' volume.
  if (TSoundManager* manager = GetSoundManager())
    manager->SetGroupVolume(kTypingGroup, GetGameSound().GetBaseVolume(TZRGameSound::kFirstEffect));
  sound->Play(false);
}

void TCustomTextEdit::UpdateEnableWindow(int change) {
  if (!enableWindow_.Length()) return;
  TModalWindow* modal = GetParentModal();
  TWindow* found = modal ? modal->FindChild(enableWindow_) : nullptr;
  if (auto* button = dynamic_cast<TGUI_MenuButton*>(found)) {
    const int n = Utf8CharCount(GetText().CStr()) + change;
    if (n > 0) button->SelectLayer(0);
    button->SetEnabled(n > 0);
  }
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}
