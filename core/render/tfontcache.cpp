// TFontCache: finding, reading and keeping vector fonts.
#include "core/render/tfontcache.h"

#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"

namespace {

// Finds fonts by name, loading each on first request and handing out plain pointers while the map
// keeps ownership. The shared cache is this installed one, which is not owned here, or a local
// static while none is installed.
TFontCache* g_installed = nullptr;

bool ReadWhole(const char* name, std::vector<uint8_t>& out) {
  TFile file;
  if (!file.Open(TString(name), kFileReadBinary)) return false;
  file.Seek(0, kSeekEnd);
  const int length = file.Tell();
  file.Seek(0, kSeekStart);
  if (length < 0) return false;
  out.resize(size_t(length));
  const int got = length > 0 ? file.Read(out.data(), length) : 0;
  out.resize(size_t(got > 0 ? got : 0));
  return true;
}

std::unique_ptr<TMiniVecFont> BuiltIn() { return TMiniVecFont::Parse(GetBuiltInFontData(), GetBuiltInFontSize()); }

}  // namespace

TFontCache& TFontCache::Shared() {
  if (g_installed != nullptr) return *g_installed;
  static TFontCache fallback;
  return fallback;
}

void TFontCache::SetShared(TFontCache* cache) { g_installed = cache; }

TFontCache::~TFontCache() {
  if (g_installed == this) g_installed = nullptr;
}

TMiniVecFont* TFontCache::Insert(const TString& name, std::unique_ptr<TMiniVecFont> font) {
  TMiniVecFont* raw = font.get();
  // Replacing an entry destroys the old font, so pointers handed out for that name earlier become
  // invalid.
  m_fonts[name] = std::move(font);
  return raw;
}

TMiniVecFont* TFontCache::GetFont(const TString& name) {
  auto found = m_fonts.find(name);
  if (found != m_fonts.end()) return found->second.get();
  std::unique_ptr<TMiniVecFont> font;
  if (name == kBuiltInName) {
    font = BuiltIn();
  } else {
    std::vector<uint8_t> data;
    // Only a failed read moves on to the next source. A file that opens but holds no valid font
    // gives an empty font, which is then cached.
    if (ReadWhole(name.CStr(), data) || ReadWhole(kDefaultFile, data)) {
      font = TMiniVecFont::Parse(std::move(data));
    } else {
      font = BuiltIn();
    }
  }
  if (!font) DebugLog("Font not found: %s", name.CStr());
  return Insert(name, std::move(font));
}
