// TFontCache: loaded vector fonts by file name, kept for the whole run.
#pragma once

#include <map>
#include <memory>

#include "core/base/tstring.h"
#include "core/render/tminivecfont.h"

class TFontCache {
 public:
  static constexpr const char* kBuiltInName = "__DEFAULT";
  static constexpr const char* kDefaultFile = "fonts/default.mvec";

  // The process-wide cache: the one installed by its owner, else one made on first use.
  static TFontCache& Shared();
  static void SetShared(TFontCache* cache);

  TFontCache() = default;
  ~TFontCache();  // an installed cache uninstalls itself
  TFontCache(const TFontCache&) = delete;
  TFontCache& operator=(const TFontCache&) = delete;

  // The cached font; else "__DEFAULT" parses the built-in font, and any other name reads the
  // file, then "fonts/default.mvec", then the built-in font. Stored under the requested name.
  TMiniVecFont* GetFont(const TString& name);
  // Puts a font in under a name (an owner's own fonts, tests); replaces one already there.
  TMiniVecFont* Insert(const TString& name, std::unique_ptr<TMiniVecFont> font);
  bool Contains(const TString& name) const { return m_fonts.count(name) != 0; }
  void Clear() { m_fonts.clear(); }

 private:
  std::map<TString, std::unique_ptr<TMiniVecFont>> m_fonts;
};
