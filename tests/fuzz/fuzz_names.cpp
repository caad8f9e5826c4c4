// Fuzz target: the lines of arbitrary bytes as logical file names, asset exclusion words and
// texture names with masks, and the whole input as rows for the string-table cell scanner.
// A name without a ".." component must never resolve outside its folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tstring.h"
#include "core/base/tstringtable.h"
#include "core/render/texturename.h"

namespace {

const char kUser[] = "/nonexistent/mg-fuzz/user";
const char kCommon[] = "/nonexistent/mg-fuzz/common";
const char kDesktop[] = "/nonexistent/mg-fuzz/desktop";

std::string Lower(const std::string &text) {
  std::string lower = text;
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool StartsWith(const std::string &text, const std::string &prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Our own reading of the rule: "/", "\" and ":" separate components.
bool HasDotDot(const std::string &name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\' || name[i] == ':') {
      if (name.compare(start, i - start, "..") == 0 && i - start == 2) return true;
      start = i + 1;
    }
  }
  return false;
}

// Walks the location's components below the folder: false when one climbs above it.
bool StaysBelow(const std::string &rest) {
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '/' || rest[i] == '\\') {
      const std::string part = rest.substr(start, i - start);
      if (part == "..") {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
      start = i + 1;
    }
  }
  return true;
}

void CheckPath(const std::string &name) {
  const TString tname(name.c_str());
  if (HasParentComponent(tname) != HasDotDot(name)) __builtin_trap();
  const std::string lower = Lower(name);
  const char *folder = StartsWith(lower, "user:")      ? kUser
                       : StartsWith(lower, "common:")  ? kCommon
                       : StartsWith(lower, "desktop:") ? kDesktop
                                                       : nullptr;
  if (HasFolderPrefix(tname) != (folder != nullptr)) __builtin_trap();
  const std::string location = ResolvePath(tname, false).CStr();
  if (folder && !HasDotDot(name)) {
    const std::string base = std::string(folder) + "/";
    if (!StartsWith(location, base) || !StaysBelow(location.substr(base.size()))) __builtin_trap();
  }
  FileExists(tname);
}

void CheckTextureName(const std::string &name, const std::string &mask, uint8_t bits) {
  const TString tname(name.c_str());
  const TTextureName split = SplitTextureName(tname);
  const std::string file = split.file.CStr(), options = split.optionText.CStr();
  if (file + options != name) __builtin_trap();
  if (!options.empty() && (options[0] != '?' || options.find('?', 1) != std::string::npos)) __builtin_trap();
  if (options.empty() && name.find('?') != std::string::npos) __builtin_trap();
  const TTextureOptionFlags flags = ParseTextureOptions(split.optionText);
  if ((flags.clear & kTextureDetectAlpha) && !(flags.set & kTextureAlpha)) __builtin_trap();
  const uint8_t request = TextureFlagsForRequest(bits);
  if ((request & kTextureAlpha) && (request & kTextureDetectAlpha)) __builtin_trap();

  const std::string key = MakeTextureAssetKey(tname, bits & 1, bits & 2, bits & 4).CStr();
  if (key.size() < 4 || key.compare(key.size() - 4, 4, ":tex") != 0 || key.find('\\') != std::string::npos)
    __builtin_trap();
  const std::string masked = MakeMaskedTextureAssetKey(tname, mask.c_str(), bits & 2, bits & 4).CStr();
  if (!StartsWith(masked, name + ":" + mask) || masked.compare(masked.size() - 4, 4, ":tex") != 0) __builtin_trap();
  TextureSourceExists(tname);
}

void ScanCells(const std::string &input, size_t rowLength) {
  const char *base = input.c_str();
  const char *end = base + std::strlen(base);
  const char *rowEnd = rowLength == 0 ? nullptr : base + (rowLength % (input.size() + 1));
  const char *at = base;
  TString text;
  for (int cells = 0; cells <= static_cast<int>(input.size()); ++cells) {
    const char *next = ReadStringTableCell(rowEnd, at, text);
    if (!next) return;
    if (next <= at || next > end) __builtin_trap();
    at = next;
  }
  __builtin_trap();  // more cells than bytes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16 * 1024) return 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  ClearAssetPaths();
  SetStandardFolders(kUser, kCommon, kDesktop);

  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < 16 && at <= input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(at, end - at);
    line.resize(std::strlen(line.c_str()));  // names end at a zero byte
    lines.push_back(line);
    at = end + 1;
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    CheckPath(lines[i]);
    CheckTextureName(lines[i], lines[(i + 1) % lines.size()], static_cast<uint8_t>(size + i));
  }

  // Exclusion words, then memory files under the same names: an excluded name never resolves
  // when the list counts.
  const bool clearedAll = ParseAssetExclusions(TString(input.c_str()));
  (void)clearedAll;
  for (const std::string &line : lines) {
    if (line.empty()) continue;
    RegisterMemoryFile(line.c_str(), input.data(), static_cast<uint32_t>(input.size()));
    ResolvePath(line.c_str(), true);
  }
  // A walk over a folder ends within the map's size.
  TString name;
  size_t steps = 0;
  while (FindNextAssetFile(lines.empty() ? TString() : TString(lines[0].c_str()), name))
    if (++steps > GetAssetPathMap().size()) __builtin_trap();

  ScanCells(input, size > 0 ? data[0] * 7u : 0);
  ScanCells(input, 0);
  ClearAssetPaths();
  SetStandardFolders("", "", "");
  return 0;
}
