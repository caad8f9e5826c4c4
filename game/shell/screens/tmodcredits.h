// TMOD_Credits: the credits text, read from the file its style names, turned into one block of
// mark-up and scrolled upward through the window, starting again from the bottom once it has
// scrolled out.
#pragma once

#include "core/base/tvec.h"
#include "core/render/textlayoutptr.h"
#include "core/ui/twindow.h"

// One line of the credits file as mark-up: "[...]" a heading, "{...}" highlighted text (white
// unless the style names its colour), a line with "|" an empty line; blanks and tabs at both
// ends removed. Ends with a line feed.
TString ConvertCreditsLine(const TString& line, const TString& headerColour, int fontSize,
                           const TString& highlightColour = TString("ffffff"));
// The whole text of a file: one empty line first, then every line converted. The lines are read
// as the level files' are (TLevelTextFile), so a carriage return before a line feed is no line of
// its own and a line longer than the reader's 1023 bytes goes on as the next line. A file that
// does not open gives the first line alone.
TString ReadCreditsText(const TString& file, const TString& headerColour, int fontSize,
                        const TString& highlightColour = TString("ffffff"));
// The colour as the mark-up's font tags name one: eight hex digits, red first and alpha last.
TString CreditsColourHex(const TVec4& colour);

class TMOD_Credits : public TWindow {
 public:
  // The pixels a line of the text is given, whatever its font size: the layout's box and the
  // scroll's length are counted in these.
  static constexpr int kLineHeight = 20;

  MG_WINDOW_CLASS(TMOD_Credits, TWindow)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TMOD_Credits::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  bool OnTaskAnimate() override;

  float GetPosition() const { return position_; }
  // How far the text's top may move from the window's top before the credits start again from
  // the bottom: the window's height and the text's.
  int GetWrapDistance() const { return wrap_; }
  const TString& GetText() const { return text_; }

 private:
  TextLayoutPtr layout_;
  int width_ = 0, height_ = 0;
  TString font_;
  int fontSize_ = 20;
  TVec4 colour_{1, 1, 1, 1};
  TString header_;
  TString highlight_;
  TString text_;
  float position_ = 0;
  int wrap_ = 0;
  uint32_t lastTime_ = 0;
  int speed_ = 0;
};
