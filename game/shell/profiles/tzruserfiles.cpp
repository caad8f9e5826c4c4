// TZRUserFiles: the player's own files, read whole and replaced whole in one step.
#include "game/shell/profiles/tzruserfiles.h"

#include <cstring>

#include "core/base/resolvepath.h"
#include "platform/os/durablefile.h"
#include "platform/os/osfile.h"

namespace {

// The unnumbered name counts as the first, so with suffix ".x" the names tried run ".x", ".x2",
// ".x3" up to ".x99".
constexpr int kMaxFreeNames = 99;

// The disk path behind a "user:" name; empty when the name is no disk file of those folders.
TString DiskLocation(const TString& name) {
  const TString location = ResolvePath(name, false);
  // Both tests must pass: the prefix is judged on the name as given, the disk test on what it
  // resolves to. The callers take the empty result as "no disk file".
  if (!HasFolderPrefix(name) || !IsDiskLocation(location)) return TString();
  return location;
}

// An error of 0 would give the system's text for success, so a failure that left no code is
// reported as a general I/O error.
std::string Reason(int error) { return std::strerror(error ? error : EIO); }

}  // namespace

// Asks the virtual Exists, so the search works on whichever store the derived class provides.
TString TZRUserFiles::FreeNameBeside(const TString& name, const char* suffix) {
  TString free;
  for (int i = 1; i <= kMaxFreeNames; ++i) {
    free = i == 1 ? TString::Concat(name, suffix) : TString::Format("%s%s%d", name.CStr(), suffix, i);
    if (!Exists(free)) break;
  }
  return free;
}

EUserFileRead TZRDiskUserFiles::Read(const TString& name, size_t maxBytes, std::string* bytes, std::string* why) {
  // Cleared before any return, so a missing file never leaves the caller's earlier contents in
  // place.
  bytes->clear();
  const TString location = DiskLocation(name);
  // A name with no disk location counts as missing here and leaves why untouched, whereas Write
  // and CanCreate fail on it with a reason.
  if (location.Length() == 0) return EUserFileRead::kMissing;
  const plat::ReadResult read = plat::ReadRegularFile(location.CStr(), maxBytes, *bytes);
  std::string reason;
  // Stands for both NotAFile and Unreadable; only TooLarge replaces it below.
  EUserFileRead result = EUserFileRead::kRefused;
  switch (read.outcome) {
    case plat::ReadOutcome::Read:
      return EUserFileRead::kRead;
    case plat::ReadOutcome::Missing:
      return EUserFileRead::kMissing;
    case plat::ReadOutcome::TooLarge:
      reason = "is larger than the " + std::to_string(maxBytes) + " bytes such a file can hold";
      result = EUserFileRead::kTooLarge;
      break;
    case plat::ReadOutcome::NotAFile:
      reason = std::string("is a ") + read.kind + ", not a file";
      break;
    case plat::ReadOutcome::Unreadable:
      reason = std::string("cannot be read (") + std::strerror(read.error) + ")";
      break;
  }
  if (why) *why = reason;
  return result;
}

bool TZRDiskUserFiles::Write(const TString& name, const std::vector<std::string_view>& pieces, std::string* why) {
  const TString location = DiskLocation(name);
  if (location.Length() == 0) {
    if (why) *why = "the game's folder for the player's files is not known";
    return false;
  }
  plat::DurableFile file;
  bool written = file.Begin(location.CStr());
  // The first piece that fails ends the loop and, through written, also skips Commit, so an
  // incomplete set of pieces is never committed.
  for (size_t i = 0; written && i < pieces.size(); ++i) written = file.Write(pieces[i].data(), pieces[i].size());
  written = written && file.Commit();
  if (!written) {
    if (why) *why = Reason(file.Error());
    return false;
  }
  // The path map remembers only files seen on disk; the new one is there now.
  ResolvePath(name, true);
  return true;
}

bool TZRDiskUserFiles::SetAside(const TString& name, const char* suffix, TString* keptAs) {
  const TString aside = FreeNameBeside(name, suffix);
  if (!FileRename(name, aside)) return false;
  // Set only after the rename succeeded, and as a name of the same kind as the one passed in;
  // Where turns it into a disk path.
  if (keptAs) *keptAs = aside;
  return true;
}

bool TZRDiskUserFiles::Exists(const TString& name) { return FileExists(name); }

std::string TZRDiskUserFiles::Stamp(const TString& name) {
  const TString location = DiskLocation(name);
  return location.Length() ? plat::DurableFile::Stamp(location.CStr()) : std::string();
}

bool TZRDiskUserFiles::CanCreate(const TString& name, std::string* why) {
  const TString location = DiskLocation(name);
  if (location.Length() == 0) {
    if (why) *why = "the game's folder for the player's files is not known";
    return false;
  }
  // The first step of every save, and nothing more: the trial file goes again at once.
  plat::DurableFile trial;
  // Returns without Commit, so whatever already stands under the name is not replaced.
  if (trial.Begin(location.CStr())) return true;
  if (why) *why = Reason(trial.Error());
  return false;
}

TString TZRDiskUserFiles::Where(const TString& name) {
  const TString location = DiskLocation(name);
  // Falls back to the name itself, so a message to the player still has something to show.
  return location.Length() > 0 ? location : name;
}

TZRUserFiles& GetDiskUserFiles() {
  // Built on the first call and shared by every caller until the program ends; callers must not
  // delete it.
  static TZRDiskUserFiles files;
  return files;
}
