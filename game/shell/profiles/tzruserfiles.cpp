// TZRUserFiles: the player's own files, read whole and replaced whole in one step.
#include "game/shell/profiles/tzruserfiles.h"

#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "platform/os/durablefile.h"

namespace {
constexpr int kMaxAsideNames = 99;
}  // namespace

bool TZRDiskUserFiles::Read(const TString& name, std::string* bytes) {
  bytes->clear();
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  char chunk[16384];
  for (;;) {
    const int got = file.Read(chunk, sizeof chunk);
    if (got <= 0) break;
    bytes->append(chunk, static_cast<size_t>(got));
  }
  return true;
}

bool TZRDiskUserFiles::Write(const TString& name, const std::vector<std::string_view>& pieces) {
  const TString location = ResolvePath(name, false);
  if (!HasFolderPrefix(name) || !IsDiskLocation(location) || location.Length() == 0) return false;
  auto allowed = [&](const char* step) { return !allowStep || allowStep(step); };
  plat::DurableFile file;
  if (!allowed("begin") || !file.Begin(location.CStr())) return false;
  for (std::string_view piece : pieces)
    if (!allowed("write") || !file.Write(piece.data(), piece.size())) return false;
  if (!allowed("commit")) return false;
  if (!file.Commit()) return false;
  // The path map remembers only files seen on disk; the new one is there now.
  ResolvePath(name, true);
  return true;
}

bool TZRDiskUserFiles::SetAside(const TString& name, TString* keptAs) {
  for (int i = 1; i <= kMaxAsideNames; ++i) {
    const TString aside = i == 1 ? TString::Concat(name, ".bad") : TString::Format("%s.bad%d", name.CStr(), i);
    if (FileExists(aside) && i < kMaxAsideNames) continue;
    if (!FileRename(name, aside)) return false;
    if (keptAs) *keptAs = aside;
    return true;
  }
  return false;
}

TZRUserFiles& GetDiskUserFiles() {
  static TZRDiskUserFiles files;
  return files;
}
