// TTextEdit: a one-line text entry on a text window: caret, typing filters, password mode, paste and Tab order.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tclock.h"
#include "core/ui/ttext.h"

enum TTextEditFilterKind : int {
  kFilterInsert = 0,
  kFilterEdit = 1,
  kFilterEnter = 2,
  kFilterTab = 3,
  kFilterPaste = 4,
  kFilterRefused = 5, // a notification: the action was refused
};

class TTextEdit : public TText {
 public:
  using TTabList = std::vector<TTextEdit*>;

  TTextEdit();
  ~TTextEdit() override;
  MG_WINDOW_CLASS(TTextEdit, TText)

  // Factory of the window type "TextEdit".
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TTextEdit::Create; }

  bool OnActivate() override;
  void Init(const TWindowStyle& style) override;
  void Draw() override;
  bool OnTaskAnimate() override;
  bool OnChar(uint8_t byte) override;
  bool OnUnicodeChar(const TString& text) override;
  bool OnKeyDown(int key, int modifiers) override;
  void SetText(const TString& text) override;
  TString GetText() const override;
  // Every decision about input; subclasses accept, refuse or react. code: a byte or code point.
  virtual bool FilterChar(int kind, int code);
  virtual bool FilterUnicodeChar(int kind, uint32_t codePoint);

  bool FilterText(int kind, const TString& text);
  void SetPassword(bool on);
  void SetUtf8(bool on) { utf8_ = on; }
  bool IsUtf8() const { return utf8_; }
  void SetIgnore(const TString& text) { ignore_ = text; }
  void SetEditable(bool on) { editable_ = on; }
  void SetMaxLength(int length) { maxLength_ = length; }
  int GetMaxLength() const { return maxLength_; }
  int GetCaret() const { return caret_; }
  bool IsPassword() const { return password_; }
  const std::shared_ptr<TTabList>& GetTabList() const { return tabList_; }
  // Whether the character fits under the maximum length (characters in UTF-8 mode, else bytes).
  bool HasRoomFor(const TString& character) const;
  // Whether the layout's font, or else the default font, can draw the character; true when
  // neither font is loaded (nothing to check against).
  bool CanDraw(uint32_t codePoint) const;

  void JoinTabList();
  void RefreshDisplay();
  void DeleteBeforeCaret();

  // Bytes of the character starting at index: its sequence length from the lead byte, cut short
  // at the end of the text or at the first byte that does not continue it.
  static int CharLengthAt(const TString& text, int index);
  static int CharCount(const TString& text);
  // Where the character ending just before index begins.
  static int PreviousCharStart(const TString& text, int index);

 private:
  void LeaveTabList();
  void MoveFocusOnTab();
  // The refusal notice for a character: the 8-bit filter below 0x80, the Unicode one above.
  void NotifyRefused(uint32_t codePoint);
  // Typing one character; true when handled.
  bool Type(const TString& text);

  int maxLength_ = 10;
  std::shared_ptr<TTabList> tabList_;
  TString text_;
  int caret_ = 0;
  bool editable_ = true;
  bool utf8_ = false;
  bool password_ = false;
  bool caretShown_ = false;
  TString ignore_;
  TClock caretClock_;
  // The character an OnUnicodeChar just declined: the event's 8-bit fallback then asks nothing twice.
  int declinedByte_ = -1;
};
