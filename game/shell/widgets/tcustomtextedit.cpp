// The name-entry field: its hint, the characters a name may hold, and the typing sounds.
#include "game/shell/widgets/tcustomtextedit.h"

#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/script/tluatable.h"
#include "core/sound/tsound.h"
#include "core/sound/tsoundmanager.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "game/shell/main/shelltext.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/utf8count.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/widgets/tguimenubutton.h"

namespace {

// Takes a name typed or pasted into the field. FilterChar and FilterUnicodeChar judge a character
// while the text is still without it, and AfterKey then compares the text with a copy from before
// the key to settle the button, the message and the sound. Paste puts each character through the
// same Refusal, but sets the text in one go and makes no typing sound. The hint is kept apart from
// the text, and ClearHint drops it at the first click, filtered character, paste or non-empty
// SetText.
bool IsAsciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TCustomTextEdit::TCustomTextEdit() {
  // Kept loaded while the field exists, so the first key plays at once.
  for (const char* name : kTypingSounds) sounds_.AddAsset(name, nullptr, true);
}

std::unique_ptr<TWindow> TCustomTextEdit::Create() { return std::make_unique<TCustomTextEdit>(); }

bool TCustomTextEdit::IsNameCharacter(uint32_t c) {
  if (c == ' ' || IsAsciiLetter(c)) return true;
  // Latin-1's letters (not its signs, nor the multiplication and division signs), Latin
  // Extended-A and -B, Greek and Cyrillic; whether the font draws one is asked separately.
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  // The range runs from Latin-1's accented letters to the end of Latin Extended-B; the two
  // exceptions are the multiplication and division signs.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  // 0x387 is the Greek middle dot and 0x3F6 a symbol, so neither counts as a letter.
  if (c >= 0x386 && c <= 0x3FF) return c != 0x387 && c != 0x3F6;
  // 0x482 to 0x489 are the Cyrillic thousands sign and combining marks, which are not letters that
  // stand alone.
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
  // With an empty label there is nothing to show, so the hint counts as cleared from the start.
  initialCleared_ = !hint_.Length();
  if (initialCleared_ || GetWidth() <= 0 || GetHeight() <= 0) return;
  colour.w *= 0.55f;
  // The layout is narrower by the indent Draw shifts it by, so the hint still ends within the
  // field.
  hintLayout_.reset(TTextLayout::Create(hint_, GetWidth() - kHintIndent, GetHeight(),
                                        style.GetInt("flags", style.GetInt("defflags", 0)), fontName_.CStr(),
                                        pointSize_ > 0 ? pointSize_ : 12, colour));
}

void TCustomTextEdit::Draw() {
  TTextEdit::Draw();
  if (initialCleared_ || !hintLayout_) return;
  TRenderer* renderer = TRenderer::Get();
  // Begin2d is called just when the renderer is not in 2D already; otherwise the guard gets false,
  // as this call began nothing.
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
  // While the hint shows, a click just removes it and goes no further.
  if (!initialCleared_) {
    ClearHint();
    UpdateEnableWindow(0);
    return true;
  }
  return TText::OnMouseUp(point);
}

// Tests run from the character to the room left, so an unusable character is reported as such even
// when the name is full. In UTF-8 the length limit counts characters and the profile limit counts
// bytes: three letters of two bytes each use 3 of the one and 6 of the other. Outside UTF-8 both
// count bytes, and anything from 0x80 up is refused.
const char* TCustomTextEdit::Refusal(const TString& text, uint32_t codePoint) const {
  if (!IsNameCharacter(codePoint) || (codePoint >= 0x80 && !IsUtf8())) return kRefusedLetter;
  if (!CanDraw(codePoint)) return kRefusedGlyph;
  const TString character = TString::FromCodePoint(codePoint);
  const int count = IsUtf8() ? CharCount(text) + 1 : text.Length() + character.Length();
  if (count > GetMaxLength() || text.Length() + character.Length() > MaxNameBytes()) return kRefusedFull;
  if (!FitsTheField(text + character)) return kRefusedFull;
  return nullptr;
}

// Lays the text out at the field's width and accepts it if it did not wrap. A field without a
// width, or a layout that could not be made, refuses nothing. MarkupLiteral keeps typed characters
// from being read as markup.
bool TCustomTextEdit::FitsTheField(const TString& text) const {
  if (GetWidth() <= 0) return true;
  const TextLayoutPtr probe(TTextLayout::Create(MarkupLiteral(text), GetWidth(), GetHeight(), 0, fontName_.CStr(),
                                                pointSize_ > 0 ? pointSize_ : 16, TVec4{0, 0, 0, 1}));
  return !probe || probe->GetLineCount() <= 1;
}

bool TCustomTextEdit::FilterChar(int kind, int code) {
  ClearHint();
  if (kind == kFilterEdit && code == 8) {
    // Backspace has not yet removed anything here, hence the -1: with one character left the count
    // is 1 - 1 = 0 and the button goes off. AfterKey recounts the real text afterwards.
    UpdateEnableWindow(-1);
    return true;
  }
  if (kind == kFilterInsert)
    return code >= 0 && code < 0x80 && IsNameCharacter(static_cast<uint32_t>(code)) &&
           (code != ' ' || GetText().Length());
  return true;
}

bool TCustomTextEdit::FilterUnicodeChar(int kind, uint32_t codePoint) {
  ClearHint();
  // A blank cannot start a name, and it is dropped without a message.
  if (!GetText().Length() && codePoint == 32) {
    SetText(TString());
    return false;
  }
  if (kind == kFilterInsert) {
    if (const char* why = Refusal(GetText(), codePoint)) {
      ShowMessage(ShellText(why));
      return false;
    }
    // The character is not in the text yet, so it is added to the count: the first one gives 0 + 1
    // and enables the button.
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
  // Insert pastes with or without modifiers. Both keys return before AfterKey, so Paste has to
  // update the button and message itself.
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
    // Moves on by at least one byte, so undecodable input cannot stall the loop.
    i += n > 0 ? n : 1;
    // Line ends and other control bytes are no characters of a name; leading blanks go too.
    if (c < 32 || (c == ' ' && !name.Length())) continue;
    const char* refused = Refusal(name, c);
    if (!refused) {
      name += TString::FromCodePoint(c);
      continue;
    }
    // The first reason is kept for the message while later characters are still tried: pasting
    // "A1b" into an empty field skips the 1, keeps "Ab" if the font and room allow, and reports
    // the letter refusal. A full name ends the loop.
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
  // Recounts before the comparison, because a filter may have set the button for a change that did
  // not happen. An unchanged text then returns early, which leaves a refusal message standing.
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
  // Advances before the checks below, so the four sounds take turns as 0, 1, 2, 3, 0 even when
  // nothing is heard.
  nextSound_ = (nextSound_ + 1) % 4;
  if (typing_.play) {
    typing_.play(name);
    return;
  }
  if (!SoundManagerHasDevice()) return;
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
    // A disabled push button switches itself to layer 3 when drawn, and SetEnabled restores the
    // layer for toggles alone, so layer 0 is selected here.
    if (n > 0) button->SelectLayer(0);
    button->SetEnabled(n > 0);
  }
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}
