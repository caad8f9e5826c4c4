// The credits: file lines to mark-up, and the scroll.
#include "game/shell/screens/tmodcredits.h"

#include <cmath>

#include "core/base/tplatform.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "game/play/text/leveltext.h"

// Scales each component by 255 and drops the fraction, so 0.5 gives 127, written 7f. The mask
// keeps every component to two digits: a value above 1 wraps instead of stopping at ff.
TString CreditsColourHex(const TVec4& c) {
  auto byte = [](float v) { return static_cast<unsigned>(static_cast<int>(v * 255.0f)) & 0xFFu; };
  return TString::Format("%02x%02x%02x%02x", byte(c.x), byte(c.y), byte(c.z), byte(c.w));
}

TString ConvertCreditsLine(const TString& line, const TString& headerColour, int fontSize,
                           const TString& highlightColour) {
  // A bar anywhere in the line is enough; the rest of its text is dropped.
  if (line.Find("|") >= 0) return "\n";
  int begin = 0, end = line.Length();
  // Both loops that use this stop where begin meets end, so a line of blanks alone comes out as a
  // bare line feed.
  auto blank = [&line](int i) { return line.CharAt(i) == ' ' || line.CharAt(i) == '\t'; };
  while (begin < end && blank(begin)) ++begin;
  while (end > begin && blank(end - 1)) --end;
  const TString heading = TString::Format("<font color='%s' size='%d'>", headerColour.CStr(), fontSize);
  const TString white = TString::Format("<font color='%s' size='%d'>", highlightColour.CStr(), fontSize);
  TString out;
  for (int i = begin; i < end; ++i) {
    // Brackets are swapped one by one with no pairing, and both closing kinds give the same tag.
    // With size 20, "[Art]" becomes a font tag with the heading's colour, then Art, then the
    // closing tag. Other characters, mark-up included, pass through unchanged.
    const char c = line.CharAt(i);
    if (c == '[')
      out += heading;
    else if (c == '{')
      out += white;
    else if (c == ']' || c == '}')
      out += "</font>";
    else
      out += c;
  }
  out += "\n";
  return out;
}

TString ReadCreditsText(const TString& file, const TString& headerColour, int fontSize,
                        const TString& highlightColour) {
  // This first line feed means the text is never empty, even without a file.
  TString text = "\n";
  TLevelTextFile credits;
  if (!file.Length() || !credits.Open(file)) return text;
  TString line;
  while (!credits.AtEnd()) {
    credits.Next(line);
    text += ConvertCreditsLine(line, headerColour, fontSize, highlightColour);
  }
  return text;
}

std::unique_ptr<TWindow> TMOD_Credits::Create() { return std::make_unique<TMOD_Credits>(); }

// The order matters: the colours go into the text, and the text's line feeds give the layout's
// height and the scroll's length.
void TMOD_Credits::Init(const TWindowStyle& style) {
  TWindow::Init(style);
  speed_ = static_cast<int>(style.GetNumber("speed", 0));
  font_ = style.GetString("font", "");
  fontSize_ = static_cast<int>(style.GetNumber("fontsize", 20.0));
  colour_ = style.GetColor("fontcolor", TVec4{1, 1, 1, 1});
  header_ = CreditsColourHex(style.GetColor("headercolor", TVec4{1, 1, 1, 1}));
  // White on a dark board; a light board names a colour that can be read on it.
  highlight_ = CreditsColourHex(style.GetColor("highlightcolor", TVec4{1, 1, 1, 1}));
  text_ = ReadCreditsText(style.GetString("file", ""), header_, fontSize_, highlight_);
  width_ = GetWidth();
  height_ = GetHeight();
  int n = 0;
  for (int i = 0; i < text_.Length(); ++i)
    if (text_.CharAt(i) == '\n') ++n;
  // With a height of 600 and 11 line feeds this is 820. At least one feed is present, so the
  // distance exceeds the height and the starting position does not itself trigger a restart.
  wrap_ = height_ + kLineHeight * n;
  layout_.reset(TTextLayout::Create(text_, width_, kLineHeight * n, 1, font_.Length() ? font_.CStr() : nullptr,
                                    fontSize_, colour_));
  position_ = static_cast<float>(height_);
  lastTime_ = TPlatform::GetTimer();
  SetAnimationTimer(16, true, true, false);
}

bool TMOD_Credits::OnTaskAnimate() {
  const uint32_t now = TPlatform::GetTimer();
  // The unsigned difference stays right when the timer wraps past zero. At speed 30, a 16 ms tick
  // moves the text 0.48 pixels.
  const float step = static_cast<float>(now - lastTime_) / 1000.0f;
  // Updated even while the platform is inactive, so the text does not jump by the time spent away.
  lastTime_ = now;
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform || platform->IsActive()) position_ -= static_cast<float>(speed_) * step;
  // Once the text has left the window and the board has stood empty for a window's height, the
  // credits start again from the bottom.
  if (std::fabs(position_) >= static_cast<float>(wrap_)) position_ = static_cast<float>(height_);
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  return true;
}

void TMOD_Credits::Draw() {
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer || !layout_) return;
  End2dGuard guard(renderer->Begin2d());
  if (!guard.Began()) return;
  const int height = kLineHeight * layout_->GetLineCount();
  layout_->SetSize(width_, height);
  // Only the drawn position is cut to whole pixels; position_ keeps its fraction, so steps smaller
  // than a pixel still add up.
  layout_->Draw(TVec2{0.0f, static_cast<float>(static_cast<int>(position_))}, static_cast<unsigned>(height), 1.0f, 0,
                1.0f, nullptr);
}
