// TCustomTextEdit: the field a player's name is typed into.
#pragma once

#include <functional>
#include <memory>

#include "core/base/tasset.h"
#include "core/render/textlayoutptr.h"
#include "core/ui/ttextedit.h"

// The field starts with a hint (drawn paler, the caret before it; never the field's text, so it is
// never a name), takes letters (and blanks after the first letter) as long as the name fits its
// length, a profile's bytes and the field's width (so that it fits the player slots too), keeps
// the button named by "enablewindow" enabled exactly while the field holds a character, says in
// the text window named by "messagewindow" why it refused what was typed, and plays a typing sound
// for every change a key makes.
class TCustomTextEdit : public TTextEdit {
 public:
  static constexpr int kTypingGroup = 1000;
  static constexpr const char* kTypingSounds[4] = {
      "audio/sfx/sfx_typing_01.ogg?group=1000", "audio/sfx/sfx_typing_02.ogg?group=1000",
      "audio/sfx/sfx_typing_03.ogg?group=1000", "audio/sfx/sfx_typing_04.ogg?group=1000"};
  // What a refusal says (string-table labels).
  static constexpr const char* kRefusedLetter = "name_refused_letter";
  static constexpr const char* kRefusedGlyph = "name_refused_glyph";
  static constexpr const char* kRefusedFull = "name_refused_full";

  // Where this field's typing sounds go; an empty hook plays them on the sound system.
  struct TTypingSoundHost {
    std::function<void(const TString& name)> play;
  };
  void SetTypingSoundHost(TTypingSoundHost host) { typing_ = std::move(host); }

  TCustomTextEdit();
  MG_WINDOW_CLASS(TCustomTextEdit, TTextEdit)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TCustomTextEdit::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  void SetText(const TString& text) override;
  // The layer gives the keyboard back to the field when a window over it (a question) closes.
  void OnSetFocus(TWindow* previous) override;
  bool OnMouseUp(const TPoint& point) override;
  // Typed 8-bit characters come here too (the text edit's OnChar hands them on).
  bool OnUnicodeChar(const TString& text) override;
  bool OnKeyDown(int key, int modifiers) override;
  bool FilterChar(int kind, int code) override;
  bool FilterUnicodeChar(int kind, uint32_t codePoint) override;

  // The enable window follows the text's character count plus the pending change.
  void UpdateEnableWindow(int change);
  bool IsInitialTextCleared() const { return initialCleared_; }
  const TString& GetHint() const { return hint_; }
  size_t GetTypingSoundCount() const { return sounds_.GetCount(); }

  // A character a name may hold: a letter (of the scripts the game's fonts draw) or a blank.
  static bool IsNameCharacter(uint32_t codePoint);
  // The bytes a name may take: a profile's name field.
  static int MaxNameBytes();

 private:
  void ClearHint();
  // Why the character cannot follow the text (a label above), or null when it can.
  const char* Refusal(const TString& text, uint32_t codePoint) const;
  // The text drawn in the field's font stays on one line of the field's width.
  bool FitsTheField(const TString& text) const;
  void ShowMessage(const TString& text);
  void Paste();
  // After a key: the button, the message and the sound follow a text that changed.
  void AfterKey(const TString& before);
  void PlayTypingSound();

  // The hint starts this far right of the caret, so that the two read apart.
  static constexpr int kHintIndent = 3;
  bool initialCleared_ = true;
  TString hint_;
  TextLayoutPtr hintLayout_;
  TString enableWindow_;
  TString messageWindow_;
  TString fontName_;
  int pointSize_ = 16;
  TAssetMap sounds_;
  int nextSound_ = 0;
  TTypingSoundHost typing_;
};
