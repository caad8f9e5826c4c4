// The localised text table: label -> text read from spreadsheet XML files, with parameters and label references.
#include "core/base/tstringtable.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "core/base/tsettings.h"
#include "core/base/txmlnode.h"

namespace {

bool IsAllDigits(const std::string& s)
{
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// The parameter number, or 0 (never valid) when it is too long to be one.
int ParameterNumber(const std::string& digits)
{
  if (digits.size() > 9)
    return 0;
  return std::stoi(digits);
}

bool ReadWholeFile(const TString& name, std::string& out)
{
  TFile* file = FileOpen(name.CStr(), kFileReadBinary);
  if (!file)
    return false;
  FileSeek(file, 0, kSeekEnd);
  const int size = FileTell(file);
  FileSeek(file, 0, kSeekStart);
  out.assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  const int got = out.empty() ? 0 : FileRead(file, out.data(), size);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  FileClose(file);
  return true;
}

void AddFolderFiles(TStringTable& table, const char* prefix)
{
  const size_t prefixLength = std::strlen(prefix);
  TString key;
  while (FindNextAssetFile(prefix, key)) {
    const char* fileName = key.CStr() + prefixLength;
    if (std::strncmp(fileName, "string", 6) == 0 && std::strstr(fileName, ".xml"))
      table.AddFile(key);
  }
}

// ReadStringTableCell; exhausted is set when the cell failed because no ">" or no "<" follows
// its "<Data", which no later cell can then find either.
const char* ReadCell(const char* rowEnd, const char* start, TString& text, bool& exhausted)
{
  exhausted = false;
  // Only the row is searched: scanning the rest of the text for every row is quadratic.
  const char* data = nullptr;
  if (rowEnd) {
    // strnlen: a zero byte ends the text, as it does for the unbounded search.
    const std::string_view row(start, rowEnd > start ? strnlen(start, static_cast<size_t>(rowEnd - start)) : 0);
    const size_t at = row.find("<Data");
    data = at == std::string_view::npos ? nullptr : start + at;
  } else {
    data = std::strstr(start, "<Data");
  }
  if (!data)
    return nullptr;
  const char* open = std::strchr(data, '>');
  const char* close = open ? std::strchr(open + 1, '<') : nullptr;
  if (!close) {
    exhausted = true;
    return nullptr;
  }
  std::string cell(open + 1, static_cast<size_t>(close - open - 1));
  XmlUnescape(cell, nullptr);
  text = TString(cell.data(), static_cast<int>(cell.size()));
  return close + 1;
}

} // namespace

const char* ReadStringTableCell(const char* rowEnd, const char* start, TString& text)
{
  bool exhausted = false;
  return ReadCell(rowEnd, start, text, exhausted);
}

bool TStringTable::Load(const TString& fileName)
{
  entries_.clear();
  return AddFile(fileName);
}

bool TStringTable::AddFile(const TString& fileName)
{
  std::string text;
  if (!ReadWholeFile(fileName, text))
    return false;
  if (IsZxml(text.data(), text.size())) {
    std::string unpacked;
    if (!UnpackZxml(text.data(), text.size(), unpacked, fileName.CStr()))
      return false;
    text.swap(unpacked);
  }
  // The scan stops at a zero byte, as the text ends there.
  const char* base = text.c_str();
  const std::string_view all(base, std::strlen(base));
  auto findRow = [&](size_t from) -> const char* {
    const size_t at = all.find("<Row", from);
    return at == std::string_view::npos ? nullptr : base + at;
  };
  const char* row = findRow(0);
  while (row) {
    const char* next = findRow(static_cast<size_t>(row - base) + 1);
    TString label;
    bool exhausted = false;
    const char* after = ReadCell(next, row + 1, label, exhausted);
    if (exhausted)
      break;
    if (after) {
      TString value;
      ReadCell(next, after, value, exhausted);
      entries_[label] = value;
    }
    row = next;
  }
  return true;
}

bool TStringTable::LoadStartupFiles()
{
  const bool read = Load("strings.xml");
  AddFolderFiles(*this, "user:");
  AddFolderFiles(*this, "common:");
  return read;
}

TString TStringTable::GetString(const TString& label, const TString& p1, const TString& p2, const TString& p3,
                                const TString& p4, const TString& p5)
{
  const TString parameters[5] = {p1, p2, p3, p4, p5};
  return Format(label, 5, parameters);
}

TString TStringTable::Format(const TString& label, int count, const TString* parameters)
{
  bool failed = false;
  std::string result;
  auto found = entries_.find(label);
  if (found == entries_.end()) {
    failed = true;
  } else {
    const std::string stored = found->second.CStr();
    // Expands one name between percent signs; false when something it names is missing.
    auto expand = [&](const std::string& name) -> bool {
      if (name.empty()) {
        result += '%';
        return true;
      }
      if (IsAllDigits(name)) {
        const int k = ParameterNumber(name);
        if (k < 1 || k > count)
          return false;
        const std::string parameter = parameters[k - 1].CStr();
        if (parameter.empty() || parameter[0] != '%') {
          result += parameter;
          return true;
        }
        if (parameter == "%%") {
          result += '%';
          return true;
        }
        if (parameter.size() == 2 || parameter.back() != '%')
          return false;
        const std::string inner = parameter.size() > 2 ? parameter.substr(1, parameter.size() - 2) : std::string();
        auto referenced = entries_.find(TString(inner.c_str()));
        if (referenced == entries_.end())
          return false;
        result += referenced->second.CStr();
        return true;
      }
      auto referenced = entries_.find(TString(name.c_str()));
      if (referenced == entries_.end())
        return false;
      result += referenced->second.CStr();  // inserted as stored, not expanded again
      return true;
    };

    size_t i = 0;
    while (i < stored.size()) {
      if (stored[i] != '%') {
        result += stored[i++];
        continue;
      }
      const size_t close = stored.find('%', i + 1);
      if (close == std::string::npos) {
        DebugLog("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(), stored.c_str());
        // The rest still counts as a name, and is copied as text as well.
        if (!expand(stored.substr(i + 1)))
          failed = true;
        ++i;
        continue;
      }
      if (!expand(stored.substr(i + 1, close - i - 1)))
        failed = true;
      i = close + 1;
    }
  }

  if (failed) {
    if (!quiet)
      DebugLog(" ##### : Missing string for label '%s'", label.CStr());
    return kMissing;
  }
  if (IsEnabled("stringtest"))
    for (char& c : result)
      if (c != ' ')
        c = 'x';
  return TString(result.data(), static_cast<int>(result.size()));
}

void TStringTable::CollectFlashLabels(std::vector<TString>& list) const
{
  const size_t before = list.size();
  for (const auto& entry : entries_)
    if (std::strncmp(entry.first.CStr(), "FLASH_", 6) == 0)
      list.push_back(entry.first);
  if (list.size() != before)
    return;
  for (const auto& entry : entries_) {
    int major = 0;
    int minor = 0;
    // An empty label reads as the end of input (EOF), and counts too.
    const int converted = std::sscanf(entry.first.CStr(), "flash%2d_%2d", &major, &minor);
    if (converted >= 1 || converted == EOF)
      list.push_back(entry.first);
  }
}
