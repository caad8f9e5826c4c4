// TTextEdit: a one-line text entry on a text window: caret, typing filters, password mode, paste and Tab order.
#include "core/ui/ttextedit.h"

#include <algorithm>

#include "core/base/tplatform.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/ttextlayout.h"
#include "core/script/lua/lauxlib.h"
#include "core/ui/tmessage.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"

namespace {

void InvalidateTree()
{
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}

// Depth first, front to back; the children of text edits are not searched.
class TextSpider : public TWindowSpider {
 public:
  explicit TextSpider(TTextEdit* self) : self_(self) {}
  bool Visit(TWindow* window) override
  {
    if (window->IsKindOf(&TTextEdit::ClassId)) {
      auto* edit = static_cast<TTextEdit*>(window);
      if (edit != self_ && edit->GetTabList()) found = edit;
      return !found;
    }
    window->VisitChildren(*this);
    return !found;
  }
  TTextEdit* found = nullptr;

 private:
  TTextEdit* self_;
};

// Outside UTF-8 mode only text without lead bytes of multi-byte sequences is pasted.
bool IsBasicCharText(const TString& text)
{
  for (int i = 0; i < text.Length(); ++i)
    if (static_cast<uint8_t>(text.CharAt(i)) >= 0xC0) return false;
  return true;
}

} // namespace

TTextEdit::TTextEdit()
{
  caretClock_.Reset();
  caretClock_.Resume();
  AddFlagBits(kWindowTakesFocus);
}

TTextEdit::~TTextEdit()
{
  LeaveTabList();
  StopAnimation();
}

std::unique_ptr<TWindow> TTextEdit::Create()
{
  return std::make_unique<TTextEdit>();
}

int TTextEdit::CharLengthAt(const TString& text, int index)
{
  const int length = text.Length();
  if (index < 0 || index >= length) return 0;
  const uint8_t lead = static_cast<uint8_t>(text.CharAt(index));
  int n = 1;
  if (lead >= 0xF0 && lead < 0xF8)
    n = 4;
  else if (lead >= 0xE0)
    n = lead < 0xF0 ? 3 : 1;
  else if (lead >= 0xC0)
    n = 2;
  int i = 1;
  while (i < n && index + i < length && (static_cast<uint8_t>(text.CharAt(index + i)) & 0xC0) == 0x80) ++i;
  return i;
}

int TTextEdit::CharCount(const TString& text)
{
  int count = 0;
  for (int i = 0; i < text.Length(); i += CharLengthAt(text, i)) ++count;
  return count;
}

void TTextEdit::LeaveTabList()
{
  if (!tabList_) return;
  tabList_->erase(std::remove(tabList_->begin(), tabList_->end(), this), tabList_->end());
  tabList_.reset();
}

void TTextEdit::JoinTabList()
{
  if (tabList_) return;
  TModalWindow* modal = GetParentModal();
  if (!modal) return;
  SetAnimationTimer(200, true, true, false);
  TextSpider spider(this);
  modal->VisitChildren(spider);
  if (spider.found) {
    tabList_ = spider.found->GetTabList();
    tabList_->push_back(this);
  } else {
    tabList_ = std::make_shared<TTabList>(1, this);
  }
}

bool TTextEdit::OnActivate()
{
  JoinTabList();
  return true;
}

void TTextEdit::Init(const TWindowStyle& style)
{
  JoinTabList();
  const bool password = style.GetBool("password", false);
  const int maximum = luaL_num2int(style.GetNumber("length", 10));
  const TString ignore = style.GetString("ignore", TString());
  utf8_ = style.GetBool("utf8", false);
  // A text edit's label is its text as it stands, never a string-table key.
  TWindowManager* wm = GetWindowManager();
  const uint8_t lookup = wm ? wm->ExchangeScriptFlag(0) : 0;
  if (password) SetPassword(true);
  TText::Init(style);
  if (wm) wm->ExchangeScriptFlag(lookup);
  maxLength_ = maximum;
  ignore_ = ignore;
}

void TTextEdit::Draw()
{
  JoinTabList();
  TText::Draw();
}

bool TTextEdit::OnTaskAnimate()
{
  RefreshDisplay();
  return true;
}

void TTextEdit::SetText(const TString& text)
{
  text_ = text;
  caret_ = text_.Length();
  RefreshDisplay();
}

TString TTextEdit::GetText() const
{
  return text_;
}

void TTextEdit::SetPassword(bool on)
{
  password_ = on;
  RefreshDisplay();
}

void TTextEdit::RefreshDisplay()
{
  caret_ = std::clamp(caret_, 0, text_.Length());
  TString shown = text_;
  if (password_) {
    shown = TString();
    for (int i = 0; i < text_.Length(); ++i) shown += '*';
  }
  TWindowManager* wm = GetWindowManager();
  TString display = shown;
  if (wm && wm->GetFocus() == this) {
    const uint32_t t = caretClock_.GetTime() % 800;
    if (t < 401) {
      if (caretShown_) {
        caretShown_ = false;
        InvalidateTree();
      }
    } else {
      if (!caretShown_) {
        caretShown_ = true;
        InvalidateTree();
      }
      display = shown.Substr(0, caret_);
      if (editable_) display += "<cursor>";
      display += shown.Substr(caret_);
    }
  } else {
    caretShown_ = false;
  }
  TText::SetText(display);
}

int TTextEdit::PreviousCharStart(const TString& text, int index)
{
  if (index <= 0) return 0;
  if (index > text.Length()) index = text.Length();
  int start = index - 1;
  while (start > 0 && (static_cast<uint8_t>(text.CharAt(start)) & 0xC0) == 0x80 && index - start < 4) --start;
  // Stray continuation bytes are single characters.
  return start + CharLengthAt(text, start) == index ? start : index - 1;
}

void TTextEdit::DeleteBeforeCaret()
{
  if (caret_ <= 0) return;
  const int start = PreviousCharStart(text_, caret_);
  text_.Erase(start, caret_ - start);
  caret_ = start;
  RefreshDisplay();
}

bool TTextEdit::FilterChar(int kind, int /*code*/)
{
  switch (kind) {
    case kFilterEdit:
    case kFilterPaste: return true;
    case kFilterInsert:
      if (utf8_) return true;
      if (text_.Length() >= maxLength_) {
        FilterChar(kFilterRefused, 0);
        return false;
      }
      return true;
    default: return false;
  }
}

bool TTextEdit::FilterUnicodeChar(int kind, uint32_t codePoint)
{
  if (kind == kFilterInsert) {
    const bool refused = (utf8_ && CharCount(text_) >= maxLength_) || !CanDraw(codePoint);
    if (refused) {
      NotifyRefused(codePoint);
      return false;
    }
  }
  return FilterChar(kind, codePoint < 0x80 ? static_cast<int>(codePoint) : 32);
}

void TTextEdit::NotifyRefused(uint32_t codePoint)
{
  if (codePoint < 0x80)
    FilterChar(kFilterRefused, static_cast<int>(codePoint));
  else
    FilterUnicodeChar(kFilterRefused, codePoint);
}

bool TTextEdit::CanDraw(uint32_t codePoint) const
{
  TFontCache& fonts = TFontCache::Shared();
  TMiniVecFont* font = GetLayout() ? fonts.GetFont(GetLayout()->GetFontName()) : nullptr;
  if (!font || font->FindGlyph(codePoint) != -1) return true;
  TMiniVecFont* fallback = fonts.GetFont(TFontCache::kDefaultFile);
  return fallback && fallback->FindGlyph(codePoint) != -1;
}

bool TTextEdit::HasRoomFor(const TString& character) const
{
  if (utf8_) return CharCount(text_) + CharCount(character) <= maxLength_;
  return text_.Length() + character.Length() <= maxLength_;
}

bool TTextEdit::FilterText(int kind, const TString& text)
{
  const uint32_t codePoint = text.Length() ? DecodeUtf8(text.CStr()) : 0;
  return FilterUnicodeChar(kind, codePoint ? codePoint : static_cast<uint8_t>(text.CharAt(0)));
}

void TTextEdit::MoveFocusOnTab()
{
  TWindowManager* wm = GetWindowManager();
  if (!wm || !tabList_ || tabList_->empty()) return;
  const TTabList list = *tabList_; // focus changes may touch the shared list
  auto it = std::find(list.begin(), list.end(), this);
  const size_t self = it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
  for (size_t step = 1; step <= list.size(); ++step) {
    TTextEdit* next = list[(self + step) % list.size()];
    if (next->IsVisibleInTree()) {
      wm->SetFocus(next);
      return;
    }
  }
}

bool TTextEdit::OnChar(uint8_t byte)
{
  if (declinedByte_ == byte) {
    declinedByte_ = -1;
    return false;
  }
  declinedByte_ = -1;
  return OnUnicodeChar(TString(reinterpret_cast<const char*>(&byte), 1));
}

bool TTextEdit::OnUnicodeChar(const TString& text)
{
  declinedByte_ = -1;
  const bool handled = Type(text);
  // A declined one-byte character comes back at once as the event's 8-bit fallback.
  if (!handled && text.Length() == 1) declinedByte_ = static_cast<uint8_t>(text.CharAt(0));
  return handled;
}

bool TTextEdit::Type(const TString& text)
{
  const uint8_t c = static_cast<uint8_t>(text.CharAt(0));
  bool handled = false;
  if (!editable_ || !text.Length()) return false;
  if (c == 8) {
    if (caret_ > 0) {
      if (!FilterChar(kFilterEdit, 8)) return false;
      DeleteBeforeCaret();
      handled = true;
    } else {
      handled = FilterText(kFilterRefused, text);
    }
  } else if (c == 9) {
    handled = FilterText(kFilterTab, text);
    if (!handled) {
      MoveFocusOnTab();
      return false;
    }
  } else if (c == 13) {
    handled = FilterText(kFilterEnter, text);
  } else {
    if (c < 32) return false;
    if (c >= 0x80 && !password_ && !utf8_) return false;
    const TString character = text.Substr(0, CharLengthAt(text, 0));
    if (ignore_.Find(character) >= 0) {
      handled = true;
    } else {
      if (!FilterText(kFilterInsert, character)) return false;
      // The limit holds whatever a subclass's filter accepted.
      if (!HasRoomFor(character)) {
        NotifyRefused(DecodeUtf8(character.CStr()));
        return false;
      }
      TString next = text_.Substr(0, caret_);
      next += character;
      next += text_.Substr(caret_);
      text_ = next;
      caret_ += character.Length();
      RefreshDisplay();
      handled = true;
    }
  }
  if (!handled) return false;
  if (TWindowManager* wm = GetWindowManager())
    wm->PostMessage(std::make_unique<TMessage>(kTextEditChanged, GetName()));
  return true;
}

bool TTextEdit::OnKeyDown(int key, int modifiers)
{
  JoinTabList();
  caret_ = std::clamp(caret_, 0, text_.Length());
  if (key == mgkey::kLeft) {
    if (caret_ == 0) {
      FilterChar(kFilterRefused, key);
    } else if (FilterChar(kFilterEdit, key)) {
      caret_ = PreviousCharStart(text_, caret_);
      RefreshDisplay();
    }
    return true;
  }
  if (key == mgkey::kRight) {
    if (caret_ >= text_.Length()) {
      FilterChar(kFilterRefused, key);
    } else if (FilterChar(kFilterEdit, key)) {
      caret_ += CharLengthAt(text_, caret_);
      RefreshDisplay();
    }
    return true;
  }
  if (key == mgkey::kDelete) {
    if (caret_ < text_.Length()) {
      text_.Erase(caret_, CharLengthAt(text_, caret_));
      RefreshDisplay();
    } else {
      FilterChar(kFilterRefused, key);
    }
    return true;
  }
  if (static_cast<int8_t>(key & 0xFF) > 90) return false;
  const bool paste = (key == 'V' && (modifiers & TPlatformEvent::kControl)) || key == mgkey::kInsert;
  if (paste && FilterUnicodeChar(kFilterPaste, 0)) {
    TString c;
    if (TPlatform* platform = TPlatform::GetInstance()) c = platform->StringFromClipboard();
    if (c.Length() && (utf8_ || IsBasicCharText(c))) {
      // Cut after the limit, on a character boundary.
      int end = 0;
      for (int count = 0; end < c.Length() && count < maxLength_; ++count) end += CharLengthAt(c, end);
      c = c.Substr(0, end);
      for (int i = 0; i < ignore_.Length();) {
        const int n = CharLengthAt(ignore_, i);
        c.Replace(ignore_.Substr(i, n), TString(), TString::kAll);
        i += n;
      }
      TString clean;
      for (int i = 0; i < c.Length(); ++i)
        if (static_cast<uint8_t>(c.CharAt(i)) >= 32) clean += c.CharAt(i);
      SetText(TString());
      if (clean.Length()) {
        FilterUnicodeChar(kFilterInsert, 32);
        SetText(clean);
      }
      return true;
    }
  }
  return (modifiers & (TPlatformEvent::kControl | TPlatformEvent::kAlt | TPlatformEvent::kExtended)) == 0;
}
