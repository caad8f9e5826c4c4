// TTextLayout: the mark-up interpreter, line breaking, alignment, drawing, hit tests and extents.
#include "core/render/ttextlayout.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/ttsminivecdraw.h"

namespace {

// Turns marked-up text into lines of runs and draws them through the shared rasteriser. Create and
// the setters of text, font, size, flags and colour call Layout, which fills m_lines; drawing, hit
// tests and extents then read those lines. Tags alter a TTextFormatState, and a run copies that
// state when it opens, so a change of style needs a new run. Layout moves its pen in quarter
// pixels, while line heights and offsets are in pixels. Draw keeps the spans of the last screen
// drawing and sends them again while its key stays equal; changes outside the key must call
// ForgetDrawn.
constexpr uint32_t kSoftHyphen = 0xAD;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The first test is written so that NaN
// falls into it too, because converting NaN or a float too large for an int is undefined.
int RoundHalfAway(float v) {
  if (!(v > -2.0e9f)) return INT_MIN / 2;
  if (v > 2.0e9f) return INT_MAX / 2;
  return int(v < 0.0f ? v - 0.5f : v + 0.5f);
}

// Sizes and pads come from tags and may be anything an int holds: heights add up saturated.
int AddClamped(int a, int b) {
  // The sum is made in 64 bits, where two ints cannot overflow, and then cut to the int range:
  // INT_MAX plus 10 stays INT_MAX.
  const long long sum = static_cast<long long>(a) + b;
  return sum > INT_MAX ? INT_MAX : (sum < INT_MIN ? INT_MIN : int(sum));
}

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2, with the same guards as RoundHalfAway
// against NaN and values an int cannot hold.
int TruncSafe(float v) {
  if (!(v > -2.0e9f)) return INT_MIN / 2;
  if (v > 2.0e9f) return INT_MAX / 2;
  return int(v);
}

// A character, with the backslash making the next one literal.
uint32_t DecodeChar(const char* text, int length, int& index) {
  // On return index stands on the character's last byte, so the caller must add one to reach the
  // next. A backslash as the very last byte has nothing to escape and is read as itself.
  if (text[index] == '\\' && index + 1 < length) ++index;
  return DecodeUtf8At(text, length, index);
}

// Takes leading blanks, one sign and then digits up to the first other character; a value without
// digits gives 0. The running value is held at INT_MAX after each digit, so a long row cannot
// overflow: 9999999999 gives 2147483647, and with a minus sign -2147483647.
int ParseInt(const TString& value) {
  const char* p = value.CStr();
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > INT_MAX) v = INT_MAX;
  }
  return int(negative ? -v : v);
}

// A colour value: optional "#", hexadecimal digits. Eight digits give red, green, blue and
// alpha when allowed; anything else is 24 bits with alpha 255.
TVec4 ParseColour(const TString& value, bool allowAlpha) {
  const char* p = value.CStr();
  if (*p == '#') ++p;
  uint32_t v = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    int d;
    if (*p >= '0' && *p <= '9') {
      d = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      d = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      d = *p - 'A' + 10;
    } else {
      break;
    }
    v = (v << 4) | uint32_t(d);
  }
  TVec4 c;
  // With alpha allowed, 80FF0040 gives red 128, green 255, blue 0 and alpha 64. Otherwise the
  // lowest 24 bits count: FF8000 gives 255, 128, 0, and a value without digits gives opaque black.
  if (allowAlpha && digits == 8) {
    c.SetFromBytes((v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  } else {
    c.SetFromBytes((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255);
  }
  return c;
}

bool SameColour(const TVec4& a, const TVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// A filled rectangle as an outline (font units). The glyph cache keys on outline addresses,
// so each rectangle lives at one address for the whole run.
const uint8_t* RectOutline(int x0, int y0, int x1, int y1) {
  using Key = std::tuple<int, int, int, int>;
  // The map's nodes stay in place when others are added, so the pointers handed out stay valid as
  // it grows. Removing an entry would leave the glyph cache with an address that may later hold
  // another shape.
  static std::map<Key, std::array<uint8_t, 29>> rects;
  auto found = rects.find(Key(x0, y0, x1, y1));
  if (found != rects.end()) return found->second.data();
  // A unit is stored as 128 in a signed 16-bit number, low byte first. The limit of 255 keeps the
  // product at 32640 or less, within the 32767 such a number holds.
  auto clampUnits = [](int v) { return int16_t(std::max(-255, std::min(255, v)) * 128); };
  std::array<uint8_t, 29> out{};
  size_t at = 0;
  auto put = [&](uint8_t command, int x, int y) {
    out[at++] = command;
    const uint16_t ux = uint16_t(clampUnits(x)), uy = uint16_t(clampUnits(y));
    out[at++] = uint8_t(ux & 0xFF);
    out[at++] = uint8_t(ux >> 8);
    out[at++] = uint8_t(uy & 0xFF);
    out[at++] = uint8_t(uy >> 8);
  };
  put(TMiniVecFont::kCmdMove, x0, y0);
  out[at++] = TMiniVecFont::kCmdFillA;  // without a fill colour the rectangle would stay empty
  // Fill 1 is the colour DrawLines sets to the run's own, so the cursor and the underline come out
  // in the text's colour.
  out[at++] = 1;
  put(TMiniVecFont::kCmdLine, x1, y0);
  put(TMiniVecFont::kCmdLine, x1, y1);
  put(TMiniVecFont::kCmdLine, x0, y1);
  put(TMiniVecFont::kCmdLine, x0, y0);
  out[at++] = TMiniVecFont::kCmdEnd;
  return rects.emplace(Key(x0, y0, x1, y1), out).first->second.data();
}

}  // namespace

// Puts a backslash before each opening angle bracket and each backslash, the two characters
// ReadTag and DecodeChar treat specially, so that they are laid out as plain characters. A closing
// bracket has a meaning only inside a tag and needs none.
TString MarkupLiteral(const TString& text) {
  TString out;
  for (int i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
    if (c == '<' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Reads the character at index, which must be below length, and leaves index on its last byte. For
// the bytes C3 A9, C3 gives its low five bits, 3, and A9 its low six, 29 hexadecimal, which makes
// E9, and index moves by one. A byte below C0 is returned as it is.
uint32_t DecodeUtf8At(const char* text, int length, int& index) {
  const auto byte = [&](int i) { return uint32_t(static_cast<unsigned char>(text[i])); };
  const uint32_t b = byte(index);
  int extra = 0;
  uint32_t code = b;
  if (b < 0xC0) return b;
  if (b < 0xE0) {
    extra = 1;
    code = b & 0x1F;
  } else if (b < 0xF0) {
    extra = 2;
    code = b & 0x0F;
  } else {
    extra = 3;
    code = b & 0x07;
  }
  // A sequence cut off by the end of the text gives one replacement character and uses up the
  // rest, so nothing is read past length.
  if (index + extra >= length) {
    index = length - 1;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) code = (code << 6) | (byte(index + k) & 0x3F);
  index += extra;
  return code;
}

// ---- format state ----

void TTextFormatState::Reset() {
  styleDepth = 0;
  bold = italic = underline = false;
  alignmentDepth = 0;
  // The lowest level holds -1, which Layout takes as no override, so the block's own flags apply
  // outside alignment tags.
  alignment[0] = -1;
  link = TString();
  currentColour = TVec4();
  outlineSize = 0.0f;
  outlineColour = TVec4();
}

// The new level starts as a copy of the one below, so a font tag sets only what it changes. The
// depth goes on counting past the array's end without storing anything, so that the same number of
// closing tags leads back to the right level.
void TTextFormatState::PushStyle() {
  ++styleDepth;
  if (styleDepth < kStackDepth) style[styleDepth] = style[styleDepth - 1];
}

void TTextFormatState::PopStyle() {
  // A closing tag without an opening one leaves the base style in force.
  if (styleDepth > 0) --styleDepth;
}

// Counts past kStackDepth as PushStyle does, to stay paired with the closing tags.
void TTextFormatState::PushAlignment(int align) {
  ++alignmentDepth;
  if (alignmentDepth < kStackDepth) alignment[alignmentDepth] = align;
}

void TTextFormatState::PopAlignment() {
  if (alignmentDepth > 0) --alignmentDepth;
}

// ---- tags ----

int TTextLayout::ReadTag(const char* text, int length, int position, char* kept) {
  // Returns the number of bytes the tag takes, or 0 when none starts here or the text ends before
  // it closes; the bracket is then laid out as a character. The copy in kept drops blanks outside
  // quotes and has tag and attribute names in lower case, so that later comparisons can be plain:
  // FONT SIZE="3" is kept as fontsize="3" behind its bracket.
  kept[0] = 0;
  if (position >= length || text[position] != '<') return 0;
  bool value = false, quoted = false;
  int keptCount = 0;
  for (int i = position; i < length; ++i) {
    const char c = text[i];
    if (c == '=') value = true;
    if (c == ' ') value = false;
    if (!(c == ' ' && !quoted)) {
      kept[keptCount++] = (!value && c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
      kept[keptCount] = 0;
    }
    if (c == '"' || c == '\'') quoted = !quoted;
    if (c == '>') return i - position + 1;
    if (i + 1 >= length) break;
    // A tag that fills the buffer is taken as ending here: it is interpreted from what was kept,
    // and the bytes after this one are read as text.
    if (keptCount >= kMaxTagChars) return i - position + 1;
  }
  kept[0] = 0;
  return 0;
}

// Only the start of the name is compared, so b matches br as well. InterpretTag must therefore ask
// for the longer name first; a new tag that begins with a, b, i or u has to go ahead of those.
bool TTextLayout::TagNameIs(const char* kept, const char* name) {
  if (kept[0] != '<') return false;
  return std::strncmp(kept + 1, name, std::strlen(name)) == 0;
}

// Looks for the name as plain text anywhere in the kept tag and takes what stands between the
// quotes that follow. When it returns false, value is left as it was.
bool TTextLayout::GetTagAttribute(const char* kept, const char* name, TString& value) {
  const char* at = std::strstr(kept, name);
  if (at == nullptr) return false;
  at += std::strlen(name);
  const char* open = std::strchr(at, '"');
  if (open == nullptr) open = std::strchr(at, '\'');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, '"');
  if (close == nullptr) close = std::strchr(open + 1, '\'');
  if (close == nullptr) return false;
  value = TString(open + 1, int(close - open - 1));
  return true;
}

// Style changes go straight into state, while breaks, tabs, the cursor and alignment changes are
// also reported, since they act on the line Layout is building. A tag with an unknown name is
// consumed and changes nothing, so it does not show as text. With consumed 0 there was no tag and
// state is untouched.
TTagReport TTextLayout::InterpretTag(const char* text, int length, int position, TTextFormatState& state) {
  TTagReport report;
  char kept[kMaxTagChars + 2];
  report.consumed = ReadTag(text, length, position, kept);
  if (report.consumed == 0) return report;
  TString value;
  auto attr = [&](const char* name) { return GetTagAttribute(kept, name, value); };
  if (TagNameIs(kept, "br")) {
    report.lineBreak = true;
    if (attr("pad")) report.pad = ParseInt(value);
  } else if (TagNameIs(kept, "/p")) {
    report.lineBreak = true;
  } else if (TagNameIs(kept, "a")) {
    if (attr("id")) state.link = value;
    // The link's colour is only noted here: DrawLines uses it while the link is hovered and the
    // style's colour otherwise. Without a colour attribute the style's colour at this tag is
    // noted.
    state.currentColour = attr("color") ? ParseColour(value, false) : state.CurrentStyle().colour;
  } else if (TagNameIs(kept, "/a")) {
    state.link = TString();
    state.currentColour = state.CurrentStyle().colour;
  } else if (TagNameIs(kept, "b")) {
    state.bold = true;
  } else if (TagNameIs(kept, "/b")) {
    state.bold = false;
  } else if (TagNameIs(kept, "i")) {
    state.italic = true;
  } else if (TagNameIs(kept, "/i")) {
    state.italic = false;
  } else if (TagNameIs(kept, "u")) {
    state.underline = true;
  } else if (TagNameIs(kept, "/u")) {
    state.underline = false;
  } else if (TagNameIs(kept, "cursor")) {
    report.cursor = true;
  } else if (TagNameIs(kept, "center") || TagNameIs(kept, "left") || TagNameIs(kept, "right")) {
    state.PushAlignment(TagNameIs(kept, "center") ? kHAlignCenter : TagNameIs(kept, "left") ? kHAlignLeft : kHAlignRight);
    report.alignmentChanged = true;
  } else if (TagNameIs(kept, "/center") || TagNameIs(kept, "/left") || TagNameIs(kept, "/right")) {
    state.PopAlignment();
    report.alignmentChanged = true;
  } else if (TagNameIs(kept, "font")) {
    state.PushStyle();
    // Past the stack's depth the attributes are dropped, but the push has been counted, so the
    // closing font tag still pairs up.
    if (state.styleDepth < TTextFormatState::kStackDepth) {
      TTextStyle& style = state.style[state.styleDepth];
      if (attr("size")) {
        // A negative size would draw glyphs turned inside out and far taller than any screen.
        const int size = ParseInt(value);
        if (size >= 0)
          style.size = size;
        else
          DebugLog("Text mark-up: font size %d refused, the size stays %d", size, style.size);
      }
      if (attr("color")) style.colour = ParseColour(value, true);
      if (attr("face")) style.face = value;
    }
  } else if (TagNameIs(kept, "/font")) {
    state.PopStyle();
  } else if (TagNameIs(kept, "outline")) {
    if (attr("color")) state.outlineColour = ParseColour(value, false);
    state.outlineSize = attr("size") ? float(ParseInt(value)) : 2.0f;
  } else if (TagNameIs(kept, "/outline")) {
    state.outlineSize = 0.0f;
    state.outlineColour = TVec4();
  } else if (TagNameIs(kept, "tab")) {
    if (attr("pos")) {
      const int pos = ParseInt(value);
      // Positions are given in pixels and reported in quarter pixels, the pen's unit: 50 becomes
      // 200. The limits keep the product within an int. Layout takes 0 as no tab.
      report.tab = pos > INT_MAX / 4 ? INT_MAX / 4 * 4 : (pos < INT_MIN / 4 ? INT_MIN / 4 * 4 : pos * 4);
    }
  }
  return report;
}

// ---- the block ----

TTextLayout::TTextLayout() : m_state(std::make_unique<TTextFormatState>()) {
  // Read once for each block, so a changed setting reaches only blocks made afterwards.
  m_spriteRender = GetConfig("textspriterender", "").ToInt() > 0;
}

TTextLayout::~TTextLayout() = default;

TTextLayout* TTextLayout::Create(const TString& text, int boxWidth, int boxHeight, int flags, const char* fontFile,
                                 int pointSize, const TVec4& colour) {
  // The caller owns the block and gives it back through Delete. The fields are set directly and
  // not through the setters, so that Layout runs once for them all. A null or empty font file
  // stands for the built-in font.
  auto* block = new TTextLayout();
  block->m_flags = flags;
  block->m_fontName = (fontFile == nullptr || fontFile[0] == 0) ? TString(TFontCache::kBuiltInName) : TString(fontFile);
  block->m_pointSize = pointSize;
  block->m_colour = colour;
  block->m_boxWidth = boxWidth;
  block->m_boxHeight = boxHeight;
  block->m_text = text;
  block->Layout();
  return block;
}

void TTextLayout::Delete(TTextLayout* block) { delete block; }

void TTextLayout::SetText(const TString& text) {
  // An equal text returns before Layout, which would throw away the kept spans, so a caller may
  // set the same text in each frame at little cost. The other setters test for the same reason.
  if (m_text.Equals(text)) return;
  m_text = text;
  Layout();
}

void TTextLayout::SetPointSize(int size) {
  if (size == m_pointSize) return;
  m_pointSize = size;
  Layout();
}

void TTextLayout::SetFlags(int flags) {
  if (flags == m_flags) return;
  m_flags = flags;
  Layout();
}

void TTextLayout::SetSize(int width, int height) {
  if (width == m_boxWidth && height == m_boxHeight) return;
  m_boxWidth = width;
  m_boxHeight = height;
  Layout();
}

void TTextLayout::SetColor(const TVec4& colour) {
  if (SameColour(colour, m_colour)) return;
  m_colour = colour;
  Layout();
}

void TTextLayout::SetFont(const char* fontFile) {
  const TString name = (fontFile == nullptr || fontFile[0] == 0) ? TString(TFontCache::kBuiltInName) : TString(fontFile);
  if (name.Equals(m_fontName)) return;
  m_fontName = name;
  Layout();
}

void TTextLayout::SetRotation(float degrees, int centreX, int centreY) {
  const double radians = double(degrees) * 3.141592653589793 / 180.0;
  float c = float(std::cos(radians)), s = float(std::sin(radians));
  // After a full turn the computed sine is near zero but not zero. Snapping it makes 360 degrees
  // compare equal to 0 in the test below and lets DrawLines skip turning the origins.
  if (std::fabs(c - 1.0f) < 0.0001f && std::fabs(s) < 0.0001f) {
    c = 1.0f;
    s = 0.0f;
  }
  if (c == m_cos && s == m_sin && centreX == m_centreX && centreY == m_centreY) return;
  m_cos = c;
  m_sin = s;
  m_centreX = centreX;
  m_centreY = centreY;
  // Lines do not depend on the turn; only the spans drawn from them do.
  ForgetDrawn();
}

void TTextLayout::Layout() {
  ++m_layoutCount;
  ForgetDrawn();
  m_lines.clear();
  m_left = m_anchorY = m_right = m_totalHeight = 0;
  m_verticalOffset = 0.0f;
  TTextFormatState& state = *m_state;
  state.Reset();
  state.style[0].face = m_fontName;
  state.style[0].size = m_pointSize;
  state.style[0].colour = m_colour;
  // The largest int lets the first line's anchor win the minimum; it becomes 0 at the end when
  // there was no line.
  m_left = INT_MAX;
  m_right = 0;
  int alignOverride = -1;
  TFontCache& fonts = TFontCache::Shared();
  TMiniVecFont* fallback = fonts.GetFont(TFontCache::kDefaultFile);
  bool useFallback = false;
  const char* text = m_text.CStr();
  const int length = m_text.Length();
  const bool legacyWrap = IsLegacyLineWrapRequested();
  int position = 0;

  while (position < length) {
    auto line = std::make_shared<TTextLine>();
    const int lineStart = position;
    // pen is the line's width so far in quarter pixels, and pending a step back that is due before
    // the next glyph. spacePen further down is the width up to the last space; 0 there means no
    // space to wrap at.
    float pen = 0.0f, pending = 0.0f, leftBearing = 0.0f, firstOutline = 0.0f, lastOutline = 0.0f;
    float spacePen = 0.0f;
    int spacePosition = lineStart;
    bool hyphen = false;
    float hyphenPen = 0.0f;
    int hyphenPosition = 0, hyphenLength = 0;
    size_t hyphenRun = 0;  // index the run that ended at the hyphen got in the line
    // The tag state at the last space and soft hyphen: a wrap back to one of them reads the tags
    // after it again on the next line, so what those tags did must be undone first.
    TTextFormatState spaceState, hyphenState;
    bool previousItalic = false, firstGlyph = true, lineDone = false, alignmentChanged = false;
    int pad = 0;
    int charsInLine = 0;

    while (position < length && !lineDone) {
      // Opening a run.
      TTextRun run;
      TTextStyle& style = state.CurrentStyle();
      TMiniVecFont* styleFont = fonts.GetFont(style.face);
      // A character missing from the style's font but present in the fallback is drawn from the
      // fallback, in a separate run. requestedFont remembers the style's font, so that the run can
      // end as soon as that font has a character again.
      if (useFallback && fallback != nullptr) {
        run.font = fallback;
        run.requestedFont = styleFont;
      } else {
        run.font = styleFont;
      }
      run.size = style.size;
      run.colour = style.colour;
      run.bold = state.bold;
      run.italic = state.italic;
      run.underline = state.underline;
      run.link = state.link;
      run.linkColour = state.currentColour;
      run.outlineSize = state.outlineSize;
      run.outlineColour = state.outlineColour;
      run.start = position;
      // -2 marks a run still open. -1 cannot serve, because a text that begins with a tag closes
      // its first run at position - 1, which is -1. The end is inclusive and may be any byte of
      // the last character, as DrawLines compares only where characters start.
      run.end = -2;
      run.styleDepth = state.styleDepth;
      if (run.font != nullptr) {
        const float units = run.font->GetAscent() + run.font->GetDescent();
        if (units > 0.0f) {
          // Ascent plus descent take four fifths of the size, times 4 for quarter pixels: size 16
          // and 2048 units give 51.2 / 2048 = 0.025. The baseline lies the scaled ascent plus 15
          // percent of the size below the line's top, also in quarter pixels; that share is 9.6
          // here.
          run.scale = 0.8f * float(run.size) * 4.0f / units;
          run.baseline = TruncSafe((run.font->GetAscent() + 0.15f * units / 0.8f) * run.scale);
        }
      }
      run.startX = RoundHalfAway(pen) / 4;
      float italicStep = 0.0f;
      if (run.italic != previousItalic) {
        if (run.font != nullptr)
          italicStep = run.scale / 3.0f * (previousItalic ? run.font->GetAscent() : run.font->GetDescent());
        pen += italicStep;
        previousItalic = run.italic;
      }
      int items = 0;

      // Filling it.
      while (run.end == -2) {
        // A tag closes the run in front of it, and the style it sets shows from the next run on,
        // since this one copied its style when it opened. A cursor or tab belongs to the closed
        // run and takes effect after its last character.
        const TTagReport tag = InterpretTag(text, length, position, state);
        if (tag.consumed > 0) {
          if (tag.cursor) {
            pen -= italicStep;
            ++items;
          } else if (tag.lineBreak) {
            ++items;
          }
          run.end = position - 1;
          run.cursor = tag.cursor;
          position += tag.consumed;
          if (tag.alignmentChanged) alignmentChanged = true;
          if (tag.alignmentChanged || tag.lineBreak) lineDone = true;
          if (tag.lineBreak) pad = tag.pad;
          if (tag.tab != 0) {
            run.tab = tag.tab;
            pen = float(tag.tab);
          }
          italicStep = 0.0f;
          continue;
        }
        italicStep = 0.0f;
        ++items;
        const int charStart = position;
        const uint32_t code = DecodeChar(text, length, position);
        const bool firstOfLine = charsInLine == 0;
        ++charsInLine;
        if (code == ' ') {
          // Noted before the space is measured, so a line wrapped here does not count its width.
          // The space also cancels an earlier soft hyphen, as the later place to break fills the
          // line better.
          spacePen = pen;
          spacePosition = charStart;
          spaceState = state;
          hyphen = false;
        }
        float width = 0.0f;
        if (run.font == nullptr) {
          DebugLog("ERROR: FONT missing in text when attempting to render string %s.", text);
        } else if (run.requestedFont != nullptr && run.requestedFont->FindGlyph(code) >= 0) {
          // The style's own font has the character again, so this fallback run closes in front of
          // it. The character is read a second time by the next run, which is why position and the
          // count go back.
          run.end = charStart - 1;
          position = charStart;
          useFallback = false;
          --charsInLine;
          break;
        } else if (const int g = run.font->FindGlyph(code); g >= 0) {
          // A glyph may reach past its advance. With scale 1, advance 10 and right edge 12, the
          // pen moves by 12, so the overhang counts in the line's width, and a pending of -2 then
          // puts the next glyph at 10.
          pen += pending;
          const float a = run.font->GetAdvance(g), m = run.font->GetXMax(g);
          width = std::max(a, m) * run.scale;
          pen += width;
          pending = a < m ? (a - m) * run.scale : 0.0f;
          if (firstGlyph) {
            // Brings the first glyph's left edge to 4 quarter pixels, wherever its shape begins
            // relative to its origin. The same shift goes into the line's offsetX below, so that
            // drawing agrees with the measured width.
            leftBearing = 4.0f - run.font->GetXMin(g) * run.scale;
            pen += leftBearing;
            firstOutline = run.outlineSize;
            firstGlyph = false;
          }
          lastOutline = run.outlineSize;
        } else if (fallback != nullptr && fallback->FindGlyph(code) >= 0) {
          run.end = charStart - 1;
          position = charStart;
          // Switches only when the fallback has the character. One that neither font has stays in
          // the run with width 0 and draws nothing.
          useFallback = true;
          --charsInLine;
          break;
        }

        if (code == '\n') {
          run.end = position - 1;
          lineDone = true;
          ++position;
          continue;
        }
        // Both sides are in quarter pixels, and one pixel and the outlines at both ends must fit
        // too. A box of 100 gives 400: without outlines a pen of 396 fits and 397 is full; with
        // outlines of 2 the most is 380. The 64-bit product keeps a very wide box from
        // overflowing.
        const bool full = RoundHalfAway(pen + 4.0f * (firstOutline + 1.0f + lastOutline)) > 4LL * m_boxWidth;
        if (full) {
          lineDone = true;
          // The run before the soft hyphen was closed when the hyphen was met, so runs are taken
          // back until that one is open again. Its end then moves onto the hyphen, which makes it
          // show; hyphenPen already includes its width.
          if (hyphen) {
            pen = hyphenPen;
            while (line->runs.size() > hyphenRun) {
              run = line->runs.back();
              line->runs.pop_back();
            }
            run.end = hyphenPosition;
            position = hyphenPosition + hyphenLength;
            state = hyphenState;
          } else if (spacePen != 0.0f) {
            pen = spacePen;
            run.end = spacePosition - 1;
            // The space lies in an earlier run: later runs are dropped until the one that holds
            // it, which is cut just before it. The space itself is swallowed, as position moves
            // one past it.
            if (run.start > spacePosition) {
              while (!line->runs.empty()) {
                run = line->runs.back();
                line->runs.pop_back();
                if (run.start <= spacePosition) break;
              }
              run.end = spacePosition - 1;
            }
            state = spaceState;
            position = spacePosition + 1;
          } else if (legacyWrap || firstOfLine) {
            // The character stays although it does not fit. In a box narrower than a glyph each
            // line must still take one character, or position would stand still and the outer loop
            // would not end.
            run.end = charStart;
            ++position;
          } else {
            run.end = charStart - 1;
            position = charStart;
          }
          continue;
        }
        bool hyphenHere = false;
        // A soft hyphen that fits is a place to break but stays hidden: its run closes in front of
        // it and its width comes off the pen again. For one at byte 10, position is now 11, so the
        // length is 2 and a wrap resumes at byte 12.
        if (code == kSoftHyphen && width != 0.0f) {
          hyphenHere = true;
          run.end = charStart - 1;
          hyphen = true;
          hyphenPen = pen;
          hyphenPosition = charStart;
          hyphenLength = position - charStart + 1;
          hyphenRun = line->runs.size();
          hyphenState = state;
          pen -= width;
        }
        if (position + 1 >= length && !hyphenHere) run.end = charStart;  // a trailing soft hyphen stays unseen
        ++position;
      }

      // Closing it.
      run.endX = RoundHalfAway(pen) / 4;
      // A run without characters, as between two tags in a row, must not raise the line: a font of
      // size 40 opened and closed at once adds no height. A line break counts as an item, so an
      // empty line still gets its font's height.
      if (items == 0) {
        run.size = 0;
        run.baseline = 0;
      }
      line->height = std::max(line->height, run.size);
      line->baseline = std::max(line->baseline, run.baseline);
      line->runs.push_back(std::move(run));
    }

    // Finishing the line.
    line->height = AddClamped(line->height, pad);
    const int w = RoundHalfAway(pen) / 4;
    const int align = alignOverride != -1 ? alignOverride : m_flags;
    // The anchor is a fixed point in the box, and drawing scales only the offset from it. In a box
    // of 512 a line of 100 gets anchor 256 and offset -50 before the bearing is added, so at scale
    // 2 its 200 pixels start at 156 and stay centred.
    if (align & kHAlignCenter) {
      line->anchorX = m_boxWidth / 2;
      line->offsetX = -float(w) * 0.5f;
    } else if (align & kHAlignRight) {
      line->anchorX = AddClamped(AddClamped(m_boxWidth, -RoundHalfAway(lastOutline)), -1);
      line->offsetX = -float(w);
    } else {
      line->anchorX = RoundHalfAway(firstOutline);
      line->offsetX = 0.0f;
    }
    line->offsetX += leftBearing * 0.25f + 0.5f;
    // An alignment tag ends its line, so the new alignment counts from the next line on. Back at
    // the lowest level this is -1 and m_flags applies again.
    if (alignmentChanged) alignOverride = state.CurrentAlignment();
    m_left = std::min(m_left, line->anchorX);
    m_right = std::max(m_right, AddClamped(line->anchorX, RoundHalfAway(pen)));
    m_totalHeight = AddClamped(m_totalHeight, line->height);
    m_lines.push_back(std::move(line));
  }

  // Anchor and offset are split as for the lines. For a box of 100 and lines of 40 in all,
  // centring gives 50 and -20, and the bottom 100 and -40; with neither flag both stay 0.
  if (m_flags & kVAlignCenter) {
    m_anchorY = m_boxHeight / 2;
    m_verticalOffset = -float(m_totalHeight) * 0.5f;
  } else if (m_flags & kVAlignBottom) {
    m_anchorY = m_boxHeight;
    m_verticalOffset = -float(m_totalHeight);
  }
  if (m_left == INT_MAX) m_left = 0;
}

void TTextLayout::Draw(const TVec2& position, unsigned int visibleHeight, float scale, int lineSpacing, float alpha,
                       const TTextTargetRef& target) {
  if (!(scale > 0.0f)) return;  // negative draws nothing; zero would divide below
  TTsMiniVecDraw& raster = TTsMiniVecDraw::Shared();
  TTextSink* sink = raster.GetSink();
  // Only screen text is kept. Drawing into a target, or without a sink to ask, goes straight to
  // the rasteriser with host 0, meaning not hosted, and leaves the kept spans alone.
  if (target || sink == nullptr) {
    DrawLines(position.x, position.y, visibleHeight, scale, lineSpacing, alpha, 0.0f, target);
    return;
  }
  const TPoint origin = sink->GetViewportOrigin();
  const float x = position.x + float(origin.x), y = position.y + float(origin.y);
  const float host = sink->GetHostScale();
  int top = 0, bottom = 0;
  const bool rowsKnown = sink->GetVisibleRows(top, bottom);
  const auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  const uint64_t serial = raster.GetSerial();
  const auto sinkAddress = uint64_t(reinterpret_cast<uintptr_t>(sink));
  // Holds what the spans depend on besides the block's content, turn and hovered link, which call
  // ForgetDrawn when they change. Floats are compared by their bits, and 64-bit values are split
  // in two. A new input to DrawLines must join the key or call ForgetDrawn, or an outdated picture
  // would be sent again. The alpha's place must agree with kDrawKeyAlpha.
  const TDrawKey key{uint32_t(serial), uint32_t(serial >> 32), uint32_t(sinkAddress), uint32_t(sinkAddress >> 32),
                     bits(x), bits(y), bits(host), visibleHeight,
                     bits(scale), uint32_t(lineSpacing), bits(alpha), bits(m_scroll),
                     uint32_t(m_spriteRender) | (uint32_t(rowsKnown) << 1), uint32_t(top), uint32_t(bottom),
                     bits(raster.GetStartXOffset()), bits(raster.GetEndXOffset()), bits(raster.GetYOffset())};
  const bool repeat = m_drawnKeyCurrent && key == m_drawnKey;  // drawn as the last time
  // Only the alpha changed (a block fading in or out): the spans are where they were, and take the
  // alphas that laying them out again would give them.
  auto onlyAlpha = [&] {
    for (size_t i = 0; i < key.size(); ++i)
      if (i != kDrawKeyAlpha && key[i] != m_drawnKey[i]) return false;
    return true;
  };
  // Refade stands last because it writes into the stored spans and may do so only when all else
  // agrees. If it fails, the spans are built again below.
  if (!repeat && m_drawnValid && m_drawnKeyCurrent && onlyAlpha() && Refade(*sink, alpha)) {
    m_drawnKey = key;
    m_drawnMissed = false;
  } else if (!(m_drawnValid && repeat)) {
    // A block that changes frame after frame otherwise (a moving or ticking text) would throw its
    // kept spans away each time: it is drawn as it comes until it stands still again.
    const bool live = m_drawnMissed && !repeat;
    // The first change after a repeat is still captured; a second in a row makes live true. A
    // resting text that moves in frames 2 and 3 is captured in 2, drawn directly in 3, captured
    // again in 4 when it rests, and sent from the kept spans from 5 on.
    m_drawnMissed = true;
    m_drawnKey = key;
    m_drawnKeyCurrent = true;
    ++m_spanBuilds;
    if (live) {
      m_drawnValid = false;
      m_kept.reset();
      // Its spans differ the next time too: the display need not keep them to compare with those.
      // DrawLines sends all of them before it returns.
      sink->SetLinesChangeEveryFrame(true);
      DrawLines(x, y, visibleHeight, scale, lineSpacing, alpha, host, target);
      sink->SetLinesChangeEveryFrame(false);
      return;
    }
    // What the rasteriser had batched is flushed to the screen first, so the capture holds this
    // block's spans only.
    raster.BeginCapture(&m_drawn, &m_drawnWeights);
    DrawLines(x, y, visibleHeight, scale, lineSpacing, alpha, host, target);
    m_drawnUnbound = raster.EndCapture();
    m_drawnCount = int(m_drawn.size());
    // The sink may return null; then m_drawn stays filled and is sent from here. The count is
    // stored separately because m_drawn is emptied when the sink keeps the spans.
    m_kept = sink->KeepLineList(m_drawn.data(), m_drawnCount);
    // What the sink keeps need not be held twice.
    if (m_kept) std::vector<TSpanVertex>().swap(m_drawn);
    m_drawnValid = true;
  } else {
    m_drawnMissed = false;
  }
  // A fresh capture, a new alpha and a plain repeat all end here, and these lines send the spans.
  if (m_drawnUnbound) sink->UnbindTexture();
  if (m_kept)
    sink->DrawKeptLineList(*m_kept, raster.DrawPiece(m_drawnCount));
  else
    raster.SendLineList(m_drawn.data(), m_drawnCount);
}

bool TTextLayout::Refade(TTextSink& sink, float alpha) {
  // A span is two vertices with one weight, so 100 vertices need 50 weights. The alphas are worked
  // out in m_fadeAlphas first, and a span marked kUnweighted returns false before a vertex is
  // touched, so Draw does not find the spans half changed.
  const size_t pairs = size_t(m_drawnCount) / 2;
  if (m_drawnCount % 2 != 0 || m_drawnWeights.size() != pairs) return false;
  m_fadeAlphas.resize(pairs);
  for (size_t p = 0; p < pairs; ++p) {
    const uint16_t weight = m_drawnWeights[p];
    if (weight == TTsMiniVecDraw::kUnweighted) return false;
    m_fadeAlphas[p] = uint8_t(TTsMiniVecDraw::RampAlpha(weight, alpha));
  }
  if (m_kept) return sink.SetKeptAlphas(*m_kept, m_fadeAlphas.data(), int(pairs));
  if (m_drawn.size() != size_t(m_drawnCount)) return false;
  for (size_t p = 0; p < pairs; ++p) {
    const uint32_t a = uint32_t(m_fadeAlphas[p]) << 24;
    // Replaces the top byte, the alpha, and leaves the 24 colour bits: in hexadecimal, 80FF0000
    // with alpha 40 becomes 40FF0000.
    m_drawn[2 * p].diffuse = (m_drawn[2 * p].diffuse & 0x00FFFFFFu) | a;
    m_drawn[2 * p + 1].diffuse = (m_drawn[2 * p + 1].diffuse & 0x00FFFFFFu) | a;
  }
  return true;
}

void TTextLayout::DrawLines(float x, float y, unsigned int visibleHeight, float scale, int lineSpacing, float alpha,
                            float host, const TTextTargetRef& target) {
  TTsMiniVecDraw& raster = TTsMiniVecDraw::Shared();
  const bool hosted = host > 0.0f;
  raster.rotationCos = m_cos;
  raster.rotationSin = m_sin;
  const float s = hosted ? scale * host : scale;
  float t = m_spriteRender ? float(m_anchorY) / scale + m_verticalOffset : m_verticalOffset * scale + float(m_anchorY);
  const int first = TruncSafe(m_scroll);
  y -= (m_scroll - float(first)) * float(m_pointSize) * scale;
  const char* text = m_text.CStr();
  const int length = m_text.Length();

  for (size_t li = size_t(std::max(first, 0)); li < m_lines.size(); ++li) {
    const TTextLine& line = *m_lines[li];
    float px = 0.0f, py = 0.0f;
    bool previousItalic = false;
    for (const TTextRun& run : line.runs) {
      const float bottom = m_spriteRender ? (float(m_pointSize) + t) * scale : float(line.height) * scale + t;
      // A line whose bottom lies below the visible height is left out whole. At scale 1, with
      // lines of 16 from the top and a height of 40, the bottoms are 16, 32 and 48, so the third
      // does not show. The break leaves only this line's runs; the outer loop goes on.
      if (float(visibleHeight) < bottom || bottom < 0.0f) break;
      if (run.font == nullptr) continue;
      raster.slant = run.italic;
      float outlineWidth = 0.0f, boldWidth = 0.0f;
      int layers = 0;
      if (run.outlineSize != 0.0f) {
        outlineWidth = run.outlineSize;
        // Colour 255 goes with the first stroke and 254 with the second. Bold therefore takes 255
        // - layers: 254 beside an outline, 255 without one.
        raster.SetColor(255, run.outlineColour, alpha);
        layers = 1;
      }
      const TVec4 fill = (m_hoveredLink.Length() > 0 && m_hoveredLink.Equals(run.link)) ? run.linkColour : run.colour;
      if (run.bold) {
        boldWidth = float(m_pointSize) * scale * 0.0125f;
        raster.SetColor(255 - layers, fill, alpha);
        // The outline grows by the bold stroke's width, so that it still shows around the thicker
        // letters.
        if (layers != 0) outlineWidth += boldWidth;
      }
      if (hosted) {
        outlineWidth *= host;
        boldWidth *= host;
      }
      // Without an outline the bold stroke takes the first slot: strokes stop at the first zero.
      const float stroke0 = layers != 0 ? outlineWidth : boldWidth;
      const float stroke1 = layers != 0 ? boldWidth : 0.0f;

      float ox = float(line.anchorX) + line.offsetX * scale;
      float oy = (float(line.baseline / 4) + t) * scale;
      // The line's origin turns about the centre while it is still relative to the block. The
      // position is added afterwards, so the centre moves with the block.
      if (m_sin != 0.0f) {
        const float dx = ox - float(m_centreX), dy = oy - float(m_centreY);
        ox = float(m_centreX) + m_cos * dx - m_sin * dy;
        oy = float(m_centreY) + m_sin * dx + m_cos * dy;
      }
      if (hosted) {
        // The block's position is rounded to whole host pixels, but the line's place within the
        // block is not: x 11 at host 1.5 is 16.5 and becomes 17.
        ox = float(RoundHalfAway(host * x)) + host * ox;
        oy = float(RoundHalfAway(host * y)) + host * oy;
      } else {
        ox += x;
        oy += y;
      }
      if (!raster.BeginText(ox, oy, target)) continue;
      raster.SetColor(1, fill, alpha);
      if (run.italic != previousItalic) {
        const float d = run.scale * scale / 3.0f * (previousItalic ? run.font->GetAscent() : run.font->GetDescent());
        px += m_cos * d;
        py += m_sin * d;
        previousItalic = run.italic;
      }
      const float startX = px, startY = py;
      float advanceSum = 0.0f;
      // DecodeChar leaves i on the character's last byte, and ++i steps to the next. Decoding as
      // Layout did keeps escapes and multi-byte characters the same in both.
      for (int i = run.start; i <= run.end && i < length; ++i) {
        const uint32_t code = DecodeChar(text, length, i);
        const int g = run.font->FindGlyph(code);
        if (g < 0) continue;
        raster.horizontalScale = s * run.scale;
        raster.verticalScale = raster.horizontalScale * run.font->GetFitFactor(g);
        raster.strokeWidth[0] = stroke0;
        raster.strokeWidth[1] = stroke1;
        raster.DrawOutline(run.font->GetOutline(g), RoundHalfAway(px), TruncSafe(py));
        // The pen follows the advance alone, along the turned direction. An overhang matters only
        // for measuring, so Layout's pending has no counterpart here.
        const float a = run.font->GetAdvance(g) * run.scale * s;
        px += m_cos * a;
        py += m_sin * a;
        advanceSum += run.font->GetAdvance(g);
      }
      if (run.tab != 0) {
        px = m_cos * float(run.tab);
        py = m_sin * float(run.tab);
      }
      if (run.cursor) {
        // The cursor is 3 quarter pixels wide at any size and as tall as the font. As y grows
        // downwards, it runs from the descent below the baseline to the negated ascent above it.
        raster.horizontalScale = 1.0f;
        raster.verticalScale = run.scale * s;
        raster.strokeWidth[0] = stroke0;
        raster.strokeWidth[1] = stroke1;
        raster.DrawOutline(RectOutline(0, RoundHalfAway(run.font->GetDescent()), 3, RoundHalfAway(-run.font->GetAscent())),
                           RoundHalfAway(px), TruncSafe(py));
      }
      if (run.underline) {
        raster.slant = false;
        // A rectangle one unit wide is stretched over the run's summed advance, so one cached
        // outline serves underlines of different lengths. Its vertical scale of 1 keeps the
        // thickness the same at any text size, and slant is off so that it does not lean under
        // italics.
        raster.horizontalScale = run.scale * s * advanceSum;
        raster.verticalScale = 1.0f;
        raster.strokeWidth[0] = raster.strokeWidth[1] = 0.0f;
        raster.DrawOutline(RectOutline(0, 8, 1, 11), RoundHalfAway(startX), TruncSafe(startY));
      }
    }
    t += float(line.height) + float(lineSpacing);
  }
  // Must come before the return: Draw ends its capture, or takes back the changing-lines setting,
  // right after this call.
  raster.EndText();
}

TString TTextLayout::GetLinkAt(const TPoint& point, int lineSpacing) const {
  // The point is measured from the block's own origin, at scale 1 and without a turn.
  float top = float(m_anchorY) + m_verticalOffset;
  for (size_t li = size_t(std::max(TruncSafe(m_scroll), 0)); li < m_lines.size(); ++li) {
    const TTextLine& line = *m_lines[li];
    // The spacing above a line counts as part of it, so no gap lies between lines. Upper and right
    // edges are excluded in turn: a point on an edge shared by two runs belongs to the right one,
    // and on one shared by two lines to the lower.
    if (top - float(lineSpacing) <= float(point.y) && float(point.y) < top + float(line.height)) {
      for (const TTextRun& run : line.runs) {
        const float from = float(line.anchorX) + float(run.startX) + line.offsetX;
        const float to = float(line.anchorX) + float(run.endX) + line.offsetX;
        if (from <= float(point.x) && float(point.x) < to) return run.link;
      }
    }
    top += float(lineSpacing) + float(line.height);
  }
  return TString();
}

bool TTextLayout::UpdateHoverLink(const TPoint* point, int lineSpacing) {
  // A null point reads as no link and clears the hover. The result is true only when the link
  // changed, which tells the caller that the text looks different now.
  const TString id = point != nullptr ? GetLinkAt(*point, lineSpacing) : TString();
  if (id.Compare(m_hoveredLink) == 0) return false;
  m_hoveredLink = id;
  ForgetDrawn();  // a hovered link is drawn in its own colour
  return true;
}

TRect TTextLayout::GetExtents(float scale) const {
  // The anchor stays and the offset scales, as for the lines. Lines before the scroll position do
  // not widen the result, while the height comes from the total of all lines.
  const int top = m_anchorY + TruncSafe(m_verticalOffset * scale);
  int left = INT_MAX, right = 0;
  for (size_t li = size_t(std::max(TruncSafe(m_scroll), 0)); li < m_lines.size(); ++li) {
    const TTextLine& line = *m_lines[li];
    if (line.runs.empty()) continue;
    const float offset = line.offsetX * scale;
    const TTextRun& firstRun = line.runs.front();
    const TTextRun& lastRun = line.runs.back();
    if (float(line.anchorX) + float(firstRun.startX) + offset < float(left))
      left = TruncSafe(float(firstRun.startX) * scale + float(line.anchorX) + offset);
    if (float(line.anchorX) + float(lastRun.endX) + offset > float(right))
      right = TruncSafe(float(lastRun.endX) * scale + float(line.anchorX) + offset);
  }
  const int bottom = TruncSafe(float(top) + scale * float(m_totalHeight));
  // Without a line that has runs, left and right are both 0 and the result has no width.
  if (left == INT_MAX) left = 0;
  return TRect(left, top, right, bottom);
}

// Adds up heights from the last line back and returns how many leading lines to pass over so that
// the rest fits the box; 0 means all fit. With five lines of 16, no spacing, scale 1 and a box of
// 50, the sums are 16, 32, 48 and 64, so it returns 2 and the last three fit.
int TTextLayout::GetLinesFitting(float scale, int lineSpacing) const {
  float sum = 0.0f;
  for (int k = int(m_lines.size()); k >= 1; --k) {
    sum += (float(m_lines[size_t(k - 1)]->height) + float(lineSpacing)) * scale;
    if (float(m_boxHeight) < sum) return k;
  }
  return 0;
}
