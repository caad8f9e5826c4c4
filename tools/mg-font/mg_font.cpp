// mg-font: converts a TrueType or OpenType font into an ".mvec" vector font ("MVC4").
//
//   mg-font [--em UNITS] [--ranges A-B,C,...] [--cpp FILE] input.ttf output.mvec
//
// Outlines become move, line and curve commands (cubics split into quadratics), y grows
// downward, one em becomes UNITS font units (stored as 1/128 units). The rasteriser fills
// even-odd, while the source fonts fill by non-zero winding: where contours of a glyph overlap
// they are spread over two fill layers, or, when no split helps, the glyph is cut into
// trapezoids, so the glyph covers what the source covers. --cpp also writes the font as a C++
// source defining GetBuiltInFontData and GetBuiltInFontSize.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Range {
  uint32_t first, last;
};

// The codes of the built-in font.
const std::vector<Range> kDefaultRanges = {
    {0x20, 0x7E},       {0xA1, 0xFF},       {0x2C6, 0x2C6},     {0x2DC, 0x2DC},
    {0x200E, 0x2027},   {0x202A, 0x206F},   {0x20A0, 0x20CF},   {0x2100, 0x2183},
};

struct Pt {
  double x = 0, y = 0;
};

// One piece of a contour in output units (font units, y down); a line has no control point.
struct Seg {
  bool curve = false;
  Pt c, e;
};

struct Contour {
  Pt start;
  std::vector<Seg> segs;
};

struct Collector {
  double scale = 1;  // source units to font units
  std::vector<Contour> contours;
  Pt current;
  Pt Map(const FT_Vector* v) const { return Pt{double(v->x) * scale, -double(v->y) * scale}; }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  c->contours.push_back(Contour{c->Map(to), {}});
  c->current = c->Map(to);
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  Pt e = c->Map(to);
  if (!c->contours.empty()) c->contours.back().segs.push_back(Seg{false, {}, e});
  c->current = e;
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  Pt e = c->Map(to);
  if (!c->contours.empty()) c->contours.back().segs.push_back(Seg{true, c->Map(control), e});
  c->current = e;
  return 0;
}

Pt Lerp(Pt a, Pt b, double t) { return Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// A cubic becomes four quadratics, each matching a quarter of it at both ends.
int CubicTo(const FT_Vector* c1v, const FT_Vector* c2v, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  const Pt p0 = c->current, p1 = c->Map(c1v), p2 = c->Map(c2v), p3 = c->Map(to);
  auto at = [&](double t) {
    const double u = 1 - t;
    return Pt{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
              u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
  };
  auto tangent = [&](double t) {
    const double u = 1 - t;
    return Pt{3 * u * u * (p1.x - p0.x) + 6 * u * t * (p2.x - p1.x) + 3 * t * t * (p3.x - p2.x),
              3 * u * u * (p1.y - p0.y) + 6 * u * t * (p2.y - p1.y) + 3 * t * t * (p3.y - p2.y)};
  };
  const int pieces = 4;
  for (int k = 0; k < pieces; ++k) {
    const double t0 = double(k) / pieces, t1 = double(k + 1) / pieces, h = t1 - t0;
    const Pt a = at(t0), b = at(t1), da = tangent(t0), db = tangent(t1);
    // Control point: the mean of the two tangent projections from the ends.
    const Pt fromA{a.x + da.x * h / 2, a.y + da.y * h / 2};
    const Pt fromB{b.x - db.x * h / 2, b.y - db.y * h / 2};
    if (!c->contours.empty()) c->contours.back().segs.push_back(Seg{true, Lerp(fromA, fromB, 0.5), b});
  }
  c->current = p3;
  return 0;
}

int16_t Quantise(double v, bool* overflow) {
  const double q = std::round(v * 128.0);
  if (q < -32768.0 || q > 32767.0) {
    *overflow = true;
    return 0;
  }
  return int16_t(q);
}

// Polyline of a contour for the coverage checks.
std::vector<Pt> Flatten(const Contour& contour) {
  std::vector<Pt> points{contour.start};
  Pt current = contour.start;
  for (const Seg& s : contour.segs) {
    if (s.curve) {
      for (int k = 1; k <= 8; ++k) {
        const double t = k / 8.0;
        const double u = 1 - t;
        points.push_back(Pt{u * u * current.x + 2 * u * t * s.c.x + t * t * s.e.x,
                            u * u * current.y + 2 * u * t * s.c.y + t * t * s.e.y});
      }
    } else {
      points.push_back(s.e);
    }
    current = s.e;
  }
  return points;
}

struct Crossing {
  double x;
  int contour;
  int dir;
};

// Area (square font units) where the non-zero fill of all contours differs from the union of
// the even-odd fills of the layers in assignment; sampled every quarter font unit.
double Mismatch(const std::vector<std::vector<Pt>>& polys, const std::vector<int>& layer, double y0, double y1) {
  const double step = 0.25;
  double bad = 0;
  std::vector<Crossing> xs;
  for (double y = y0 + step / 2; y < y1; y += step) {
    xs.clear();
    for (size_t c = 0; c < polys.size(); ++c) {
      const auto& p = polys[c];
      for (size_t i = 0; i + 1 < p.size(); ++i) {
        const Pt a = p[i], b = p[i + 1];
        if ((a.y <= y) == (b.y <= y)) continue;
        const double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        xs.push_back(Crossing{x, int(c), b.y > a.y ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    int parity[2] = {0, 0};
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].dir;
      parity[layer[size_t(xs[i].contour)]] ^= 1;
      const bool nonzero = winding != 0;
      const bool evenOdd = parity[0] != 0 || parity[1] != 0;
      if (nonzero != evenOdd) bad += (xs[i + 1].x - xs[i].x) * step;
    }
  }
  return bad;
}

bool SegmentsCross(Pt a, Pt b, Pt c, Pt d) {
  auto side = [](Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
  const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

bool PolysCross(const std::vector<Pt>& p, const std::vector<Pt>& q) {
  for (size_t i = 0; i + 1 < p.size(); ++i)
    for (size_t j = 0; j + 1 < q.size(); ++j)
      if (SegmentsCross(p[i], p[i + 1], q[j], q[j + 1])) return true;
  return false;
}

// The glyph as trapezoids between the y levels of every vertex and crossing: disjoint pieces,
// so even-odd and non-zero agree. Used only when no split over two layers is right.
std::vector<Contour> Trapezoids(const std::vector<std::vector<Pt>>& polys) {
  struct E {
    Pt a, b;
    int dir;
  };
  std::vector<E> edges;
  std::vector<double> levels;
  for (const auto& p : polys) {
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      Pt a = p[i], b = p[i + 1];
      levels.push_back(a.y);
      if (a.y == b.y) continue;
      int dir = 1;
      if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
      }
      edges.push_back(E{a, b, dir});
    }
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const E& e = edges[i];
      const E& f = edges[j];
      const double den = (e.b.x - e.a.x) * (f.b.y - f.a.y) - (e.b.y - e.a.y) * (f.b.x - f.a.x);
      if (den == 0) continue;
      const double t = ((f.a.x - e.a.x) * (f.b.y - f.a.y) - (f.a.y - e.a.y) * (f.b.x - f.a.x)) / den;
      const double u = ((f.a.x - e.a.x) * (e.b.y - e.a.y) - (f.a.y - e.a.y) * (e.b.x - e.a.x)) / den;
      if (t > 0 && t < 1 && u > 0 && u < 1) levels.push_back(e.a.y + t * (e.b.y - e.a.y));
    }
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end(), [](double a, double b) { return b - a < 1.0 / 256; }),
               levels.end());
  std::vector<Contour> out;
  struct Cut {
    double xTop, xBottom, xMid;
    int dir;
  };
  for (size_t k = 0; k + 1 < levels.size(); ++k) {
    const double ya = levels[k], yb = levels[k + 1], ym = (ya + yb) / 2;
    std::vector<Cut> cuts;
    for (const E& e : edges) {
      if (!(e.a.y <= ym && e.b.y > ym)) continue;
      auto xAt = [&](double y) { return e.a.x + (e.b.x - e.a.x) * (y - e.a.y) / (e.b.y - e.a.y); };
      cuts.push_back(Cut{xAt(ya), xAt(yb), xAt(ym), e.dir});
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.xMid < b.xMid; });
    int winding = 0;
    size_t open = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
      const int before = winding;
      winding += cuts[i].dir;
      if (before == 0 && winding != 0) open = i;
      if (before != 0 && winding == 0) {
        Contour c;
        c.start = Pt{cuts[open].xTop, ya};
        c.segs.push_back(Seg{false, {}, Pt{cuts[i].xTop, ya}});
        c.segs.push_back(Seg{false, {}, Pt{cuts[i].xBottom, yb}});
        c.segs.push_back(Seg{false, {}, Pt{cuts[open].xBottom, yb}});
        c.segs.push_back(Seg{false, {}, c.start});
        out.push_back(c);
      }
    }
  }
  return out;
}

struct Glyph {
  uint32_t code;
  int16_t xmin, xmax, ymin, ymax, advance;
  std::vector<uint8_t> outline;
};

void PutS16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(uint16_t(v) & 0xFF));
  out.push_back(uint8_t(uint16_t(v) >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool Encode(const std::vector<Contour>& contours, const std::vector<int>& layer, std::vector<uint8_t>& out) {
  bool overflow = false;
  for (int l = 0; l < 2; ++l) {
    bool first = true;
    for (size_t c = 0; c < contours.size(); ++c) {
      if (layer[c] != l || contours[c].segs.empty()) continue;
      out.push_back(4);
      PutS16(out, Quantise(contours[c].start.x, &overflow));
      PutS16(out, Quantise(contours[c].start.y, &overflow));
      if (first) {
        if (l == 1) out.push_back(1);  // a second fill layer
        out.push_back(2);
        out.push_back(1);
        first = false;
      }
      for (const Seg& s : contours[c].segs) {
        out.push_back(s.curve ? 6 : 5);
        if (s.curve) {
          PutS16(out, Quantise(s.c.x, &overflow));
          PutS16(out, Quantise(s.c.y, &overflow));
        }
        PutS16(out, Quantise(s.e.x, &overflow));
        PutS16(out, Quantise(s.e.y, &overflow));
      }
    }
  }
  out.push_back(8);
  return !overflow;
}

// The contours snapped to the stored 1/128 grid, so the checks see what the rasteriser sees.
void Snap(std::vector<Contour>& contours) {
  auto snap = [](Pt& p) {
    p.x = std::round(p.x * 128.0) / 128.0;
    p.y = std::round(p.y * 128.0) / 128.0;
  };
  for (Contour& c : contours) {
    snap(c.start);
    for (Seg& s : c.segs) {
      snap(s.c);
      snap(s.e);
    }
    // A contour that does not return to its start is closed by a line.
    if (!c.segs.empty() && (c.segs.back().e.x != c.start.x || c.segs.back().e.y != c.start.y))
      c.segs.push_back(Seg{false, {}, c.start});
  }
}

struct Stats {
  int layered = 0;
  int trapezoids = 0;
  int skipped = 0;
};

bool ConvertGlyph(FT_Face face, uint32_t code, double scale, Glyph& g, Stats& stats) {
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  Collector col;
  col.scale = scale;
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  FT_Outline_Decompose(&slot->outline, &funcs, &col);
  std::vector<Contour> contours;
  for (Contour& c : col.contours)
    if (!c.segs.empty()) contours.push_back(std::move(c));
  Snap(contours);

  bool overflow = false;
  g.code = code;
  g.advance = Quantise(double(slot->metrics.horiAdvance) * scale, &overflow);
  g.xmin = g.xmax = g.ymin = g.ymax = 0;
  if (!contours.empty()) {
    FT_BBox box;
    FT_Outline_Get_BBox(&slot->outline, &box);
    g.xmin = Quantise(double(box.xMin) * scale, &overflow);
    g.xmax = Quantise(double(box.xMax) * scale, &overflow);
    g.ymin = Quantise(-double(box.yMax) * scale, &overflow);
    g.ymax = Quantise(-double(box.yMin) * scale, &overflow);
  }

  std::vector<int> layer(contours.size(), 0);
  if (contours.size() > 1) {
    std::vector<std::vector<Pt>> polys;
    for (const Contour& c : contours) polys.push_back(Flatten(c));
    const double y0 = g.ymin / 128.0 - 1, y1 = g.ymax / 128.0 + 1;
    const double limit = 0.5;  // square font units
    double best = Mismatch(polys, layer, y0, y1);
    const bool forceTrapezoids = getenv("MG_FONT_TRAPEZOIDS") != nullptr;  // exercises the last resort
    if (best > limit || forceTrapezoids) {
      // Contours that cross go to different layers (a two-colouring, as far as one exists).
      std::vector<int> colour(contours.size(), -1);
      for (size_t s = 0; s < contours.size(); ++s) {
        if (colour[s] >= 0) continue;
        colour[s] = 0;
        std::vector<size_t> queue{s};
        while (!queue.empty()) {
          const size_t c = queue.back();
          queue.pop_back();
          for (size_t o = 0; o < contours.size(); ++o) {
            if (o == c || colour[o] >= 0 || !PolysCross(polys[c], polys[o])) continue;
            colour[o] = 1 - colour[c];
            queue.push_back(o);
          }
        }
      }
      double tried = Mismatch(polys, colour, y0, y1);
      if (tried < best) {
        best = tried;
        layer = colour;
      }
      if (best > limit && contours.size() <= 12) {
        std::vector<int> trial(contours.size(), 0);
        for (uint32_t mask = 1; mask < (1u << (contours.size() - 1)) && best > limit; ++mask) {
          for (size_t c = 1; c < contours.size(); ++c) trial[c] = int((mask >> (c - 1)) & 1);
          tried = Mismatch(polys, trial, y0, y1);
          if (tried < best) {
            best = tried;
            layer = trial;
          }
        }
      }
      if (best > limit || forceTrapezoids) {
        contours = Trapezoids(polys);
        layer.assign(contours.size(), 0);
        ++stats.trapezoids;
      } else {
        ++stats.layered;
      }
      if (getenv("MG_FONT_VERBOSE") != nullptr)
        std::fprintf(stderr, "mg-font: U+%04X overlaps: %s\n", code, best > limit ? "trapezoids" : "two layers");
    }
  }
  g.outline.clear();
  if (!Encode(contours, layer, g.outline) || overflow) {
    std::fprintf(stderr, "mg-font: U+%04X does not fit the format's coordinate range; left out\n", code);
    ++stats.skipped;
    return false;
  }
  return true;
}

// One code: hexadecimal digits only, nothing before or after them.
bool ParseCode(const std::string& text, unsigned long& code) {
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  code = std::strtoul(text.c_str(), nullptr, 16);
  return code <= 0x10FFFF;
}

// "A-B,C,...": hexadecimal codes and inclusive ranges; any other text is refused.
bool ParseRanges(const std::string& text, std::vector<Range>& out) {
  out.clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t dash = item.find('-');
    unsigned long first = 0, last = 0;
    if (!ParseCode(item.substr(0, dash), first)) return false;
    last = first;
    if (dash != std::string::npos && !ParseCode(item.substr(dash + 1), last)) return false;
    if (last < first) return false;
    out.push_back(Range{uint32_t(first), uint32_t(last)});
    at = end + 1;
  }
  return !out.empty();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!f) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::vector<uint8_t> CppSource(const std::vector<uint8_t>& data, const std::string& source) {
  const size_t slash = source.find_last_of('/');
  const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  std::string s =
      "// Generated by mg-font from " + name + ": the built-in \"__DEFAULT\" font. Do not edit.\n"
      "#include <cstddef>\n#include <cstdint>\n\n#include \"core/render/tminivecfont.h\"\n\n"
      "namespace {\nconst uint8_t kBuiltInFont[] = {";
  char buf[8];
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % 20 == 0) s += "\n   ";
    std::snprintf(buf, sizeof buf, " %u,", unsigned(data[i]));
    s += buf;
  }
  s += "\n};\n}  // namespace\n\n";
  s += "const uint8_t* GetBuiltInFontData() { return kBuiltInFont; }\n";
  s += "size_t GetBuiltInFontSize() { return sizeof kBuiltInFont; }\n";
  return std::vector<uint8_t>(s.begin(), s.end());
}

const char* const kUsage =
    "usage: mg-font [--em UNITS] [--ranges A-B,C,...] [--cpp FILE] input.ttf output.mvec\n"
    "  --em UNITS      font units to one em, above 0 and at most 240 (default 180)\n"
    "  --ranges LIST   hexadecimal codes and ranges to convert (default: the built-in font's)\n"
    "  --cpp FILE      also write the font as a C++ source for the built-in font\n"
    "  --help          show this text; --version: show the version\n";

int Usage(const std::string& reason) {
  std::fprintf(stderr, "mg-font: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double em = 180.0;
  std::vector<Range> ranges = kDefaultRanges;
  std::string cppPath, input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("mg-font %s\n", MG_VERSION);
      return 0;
    } else if (arg == "--em" && hasValue) {
      const std::string value = argv[++i];
      char* stop = nullptr;
      em = std::strtod(value.c_str(), &stop);
      if (value.empty() || *stop != '\0' || !(em > 0 && em <= 240)) return Usage("bad --em value '" + value + "'");
    } else if (arg == "--ranges" && hasValue) {
      const std::string value = argv[++i];
      if (!ParseRanges(value, ranges)) return Usage("bad --ranges value '" + value + "'");
    } else if (arg == "--cpp" && hasValue) {
      cppPath = argv[++i];
    } else if (arg == "--em" || arg == "--ranges" || arg == "--cpp") {
      return Usage("option " + arg + " needs a value");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return Usage("one input and one output file expected");
    }
  }
  if (input.empty() || output.empty()) return Usage("an input and an output file are needed");

  // What FreeType would only call "not a font": a file that is missing, unreadable or a folder.
  struct stat info;
  if (stat(input.c_str(), &info) != 0) {
    std::fprintf(stderr, "mg-font: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "mg-font: cannot read %s: %s\n", input.c_str(),
                 S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    return 1;
  }
  if (FILE* probe = std::fopen(input.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    std::fprintf(stderr, "mg-font: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "mg-font: FreeType does not start\n");
    return 1;
  }
  if (FT_New_Face(library, input.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "mg-font: %s is not a font FreeType can read\n", input.c_str());
    FT_Done_FreeType(library);
    return 1;
  }
  if (face->units_per_EM == 0) {
    std::fprintf(stderr, "mg-font: %s is not a font FreeType can read\n", input.c_str());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 1;
  }
  const double scale = em / double(face->units_per_EM);

  std::map<uint32_t, Glyph> glyphs;  // sorted by code
  Stats stats;
  for (const Range& r : ranges) {
    for (uint32_t code = r.first; code <= r.last; ++code) {
      if (glyphs.count(code) != 0) continue;
      Glyph g;
      if (ConvertGlyph(face, code, scale, g, stats)) glyphs[code] = std::move(g);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (glyphs.empty() || glyphs.size() > 65535) {
    std::fprintf(stderr, "mg-font: %zu glyphs; nothing to write\n", glyphs.size());
    return 1;
  }
  // A damaged glyph table (an offset past the end of the file, say) loads every glyph empty;
  // a font of blank glyphs is no font.
  const bool anyOutline = std::any_of(glyphs.begin(), glyphs.end(),
                                      [](const auto& entry) { return entry.second.outline.size() > 1; });
  if (!anyOutline) {
    std::fprintf(stderr, "mg-font: %s: no glyph in the ranges has an outline; the font is damaged or empty\n",
                 input.c_str());
    return 1;
  }

  std::vector<uint8_t> data{'M', 'V', 'C', '4'};
  data.push_back(uint8_t(glyphs.size() & 0xFF));
  data.push_back(uint8_t(glyphs.size() >> 8));
  data.resize(12, 0);
  uint32_t offset = uint32_t(12 + 18 * glyphs.size());
  for (const auto& [code, g] : glyphs) {
    PutU32(data, code);
    PutS16(data, g.xmin);
    PutS16(data, g.xmax);
    PutS16(data, g.ymin);
    PutS16(data, g.ymax);
    PutS16(data, g.advance);
    PutU32(data, offset);
    offset += uint32_t(g.outline.size());
  }
  for (const auto& [code, g] : glyphs) data.insert(data.end(), g.outline.begin(), g.outline.end());

  if (!WriteFile(output, data)) {
    std::fprintf(stderr, "mg-font: cannot write %s\n", output.c_str());
    return 1;
  }
  if (!cppPath.empty() && !WriteFile(cppPath, CppSource(data, input))) {
    std::fprintf(stderr, "mg-font: cannot write %s\n", cppPath.c_str());
    return 1;
  }
  std::printf("mg-font: %s: %zu glyphs, %zu bytes; %d in two layers, %d as trapezoids, %d left out\n",
              output.c_str(), glyphs.size(), data.size(), stats.layered, stats.trapezoids, stats.skipped);
  return 0;
}
