// SProfile and TZRProfileManager: the players' records and "user:profiles.dat".
#include "game/shell/profiles/tzrprofilemanager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/base/debuglog.h"
#include "game/shell/profiles/tzrbytereader.h"
#include "game/shell/profiles/tzruserfiles.h"
#include "game/shell/profiles/userfilenotice.h"

static_assert(offsetof(SProfile, progressLength) == 64, "record image layout");
static_assert(offsetof(SProfile, progress) == 68, "record image layout");
static_assert(offsetof(SProfile, reserved) == 16452, "record image layout");
static_assert(offsetof(SProfile, cursorFlag) == 16456, "record image layout");
static_assert(sizeof(SProfile) == SProfile::kImageSize, "record image layout");

namespace {

constexpr int kVersionLength = 10;

void SetField(char* field, const TString& text) {
  std::memset(field, 0, SProfile::kTextField);
  const int n = text.Length() < SProfile::kMaxText ? text.Length() : SProfile::kMaxText;
  std::memcpy(field, text.CStr(), static_cast<size_t>(n));
}

TString FieldText(const char* field) { return TString(field, static_cast<int>(strnlen(field, SProfile::kMaxText))); }

uint32_t ByteSum(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

// The progress bytes a record carries into the file.
int UsedLength(const SProfile& p) {
  return p.progressLength < 0 ? 0 : (p.progressLength > SProfile::kProgressSize ? SProfile::kProgressSize : p.progressLength);
}

size_t TextLength(const char* field) { return strnlen(field, SProfile::kMaxText); }

// Whether two records write the same bytes into the file.
bool SameFileImage(const SProfile& a, const SProfile& b) {
  const int used = UsedLength(a);
  const size_t name = TextLength(a.name), level = TextLength(a.levelName);
  return used == UsedLength(b) && a.reserved == b.reserved && a.cursorFlag == b.cursorFlag &&
         a.tutorialFlag == b.tutorialFlag && name == TextLength(b.name) && level == TextLength(b.levelName) &&
         std::memcmp(a.name, b.name, name) == 0 && std::memcmp(a.levelName, b.levelName, level) == 0 &&
         std::memcmp(a.progress, b.progress, size_t(used)) == 0;
}

uint32_t Le32Sum(uint32_t v) { return (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + (v >> 24); }

void AppendLe32(std::string& out, uint32_t v) {
  uint8_t bytes[4];
  StoreLe32(v, bytes);
  out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Where and what went wrong first, for the log: "byte N: field: problem".
std::string Fault(size_t at, const char* field, const std::string& problem) {
  return "byte " + std::to_string(at) + ": " + field + ": " + problem;
}

std::string Fault(const TZRByteReader& r) {
  return Fault(r.FailedAt(), r.FailedField(), r.Problem() ? r.Problem() : "the file ends inside it");
}

// How one record at a place of the file read.
enum class ERecord {
  kGood,         // whole, and its checksum matches
  kBadChecksum,  // whole, but the checksum does not match
  kRefused,      // a length the format does not allow, which the bytes still let the reader follow
  kLost,         // a length that leads past the end of the file: where the record ends is not known
};

struct SRecordRead {
  ERecord result = ERecord::kLost;
  size_t end = 0;  // where the next record begins (kGood, kBadChecksum, kRefused)
  std::string fault;
};

// The byte sums of the file's prefixes, so that a record's checksum is had without adding up its
// progress bytes again at every place a search tries.
class TPrefixSums {
 public:
  explicit TPrefixSums(const std::string& bytes) : sums_(bytes.size() + 1, 0) {
    for (size_t i = 0; i < bytes.size(); ++i) sums_[i + 1] = sums_[i] + uint8_t(bytes[i]);
  }
  uint32_t Sum(size_t from, size_t n) const { return sums_[from + n] - sums_[from]; }

 private:
  std::vector<uint32_t> sums_;
};

// A text's part of the checksum: its bytes up to the first zero, as the record's field keeps it.
uint32_t TextSum(const uint8_t* text, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n && text[i]; ++i) sum += text[i];
  return sum;
}

// The record that begins at at. When p is given it receives the fields of a good record. A search
// (strict) takes only what a saved record can be: a name that is not empty and holds no control
// byte, which a run of zeros or stray bytes hardly ever forms together with a matching checksum.
SRecordRead ReadRecordAt(const std::string& bytes, size_t at, const TPrefixSums* sums, bool strict, SProfile* p) {
  SRecordRead read;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  TZRByteReader r(data + at, bytes.size() - at);
  bool refused = false;
  // A search tries every place of the file: what cannot be a record ends the try at once.
  auto refuse = [&](const char* field, const char* problem) {
    if (!refused && !strict) read.fault = Fault(at + r.Position(), field, problem);
    refused = true;
    return strict;
  };
  const uint8_t nameLength = r.Byte("name");
  if (r.Ok() && nameLength > SProfile::kMaxText && refuse("name", "longer than 31 bytes")) return read;
  // No profile is ever saved without a name; a run of zero bytes reads as one.
  if (r.Ok() && nameLength == 0 && refuse("name", "empty")) return read;
  const uint8_t* name = r.Take(nameLength, "name");
  // A name cut at a zero in its first byte is as empty as one of no bytes.
  if (name && nameLength > 0 && name[0] == 0 && refuse("name", "empty")) return read;
  if (strict && name)
    for (size_t i = 0; i < nameLength; ++i)
      if (name[i] < 32 || name[i] == 127) return read;
  const uint8_t cursor = r.Byte("cursor flag");
  const uint8_t tutorial = r.Byte("tutorial flag");
  const uint8_t levelLength = r.Byte("level name");
  if (r.Ok() && levelLength > SProfile::kMaxText && refuse("level name", "longer than 31 bytes")) return read;
  const uint8_t* level = r.Take(levelLength, "level name");
  const uint32_t reserved = r.Le32("reserved");
  const size_t lengthAt = r.Position();
  const uint32_t length = r.Le32("progress length");
  if (r.Ok() && length > uint32_t(SProfile::kProgressSize) && refuse("progress length", "outside 0..16384"))
    return read;
  const uint8_t* progress = r.Take(length, "progress");
  const uint32_t stored = r.Le32("checksum");
  if (!r.Ok()) {
    if (!refused && !strict) read.fault = Fault(at + r.FailedAt(), r.FailedField(), "the file ends inside it");
    return read;
  }
  read.end = at + r.Position();
  if (refused) {
    read.result = ERecord::kRefused;
    return read;
  }
  const uint32_t progressSum = sums ? sums->Sum(at + lengthAt + 4, length) : ByteSum(progress, length);
  const uint32_t sum = TextSum(name, nameLength) + cursor + tutorial + TextSum(level, levelLength) +
                       Le32Sum(reserved) + Le32Sum(length) + progressSum;
  if (sum != stored) {
    read.result = ERecord::kBadChecksum;
    return read;
  }
  read.result = ERecord::kGood;
  if (p) {
    p->Reset();
    std::memset(p->name, 0, SProfile::kTextField);
    std::memcpy(p->name, name, nameLength);
    std::memset(p->levelName, 0, SProfile::kTextField);
    std::memcpy(p->levelName, level, levelLength);
    p->cursorFlag = cursor;
    p->tutorialFlag = tutorial;
    p->reserved = reserved;
    std::memcpy(p->progress, progress, length);
    p->progressLength = static_cast<int32_t>(length);
    // What lies past a zero inside a text is not part of the record.
    p->SetName(p->GetName());
    p->SetLevelName(p->GetLevelName());
  }
  return read;
}

}  // namespace

void SProfile::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  SetLevelName("level1");
  cursorFlag = 1;
  tutorialFlag = 1;
}

void SProfile::SetName(const TString& text) { SetField(name, text); }
void SProfile::SetLevelName(const TString& text) { SetField(levelName, text); }
TString SProfile::GetName() const { return FieldText(name); }
TString SProfile::GetLevelName() const { return FieldText(levelName); }

void SProfile::ClearProgress() {
  progressLength = 0;
  std::memset(progress, 0, sizeof progress);
}

bool SProfile::SetProgress(const uint8_t* bytes, int length) {
  if (length < 0 || length > kProgressSize || (length > 0 && !bytes)) return false;
  ClearProgress();
  if (length > 0) std::memcpy(progress, bytes, static_cast<size_t>(length));
  progressLength = length;
  return true;
}

uint32_t SProfileChecksum(const SProfile& p) {
  const int used = UsedLength(p);
  // The texts count up to their terminator and the padding not at all: the file carries nothing
  // else of them, so a reader rebuilds exactly these bytes.
  return ByteSum(p.name, TextLength(p.name)) + ByteSum(p.levelName, TextLength(p.levelName)) +
         Le32Sum(static_cast<uint32_t>(used)) + ByteSum(p.progress, static_cast<size_t>(used)) +
         Le32Sum(p.reserved) + p.cursorFlag + p.tutorialFlag;
}

TZRProfileManager& TZRProfileManager::Get() {
  static TZRProfileManager manager;
  return manager;
}

TZRProfileManager::TZRProfileManager(TZRUserFiles* files) : files_(files ? files : &GetDiskUserFiles()) {}

bool TZRProfileManager::Parse(const std::string& bytes, std::vector<std::unique_ptr<SProfile>>* out, std::string* why) {
  std::string fault;
  auto note = [&fault](const std::string& problem) {
    if (fault.empty()) fault = problem;
  };
  TZRByteReader header(bytes);
  const uint8_t* version = header.Take(kVersionLength, "version");
  // A wrong version is damage like any other: the records after it may still read and check.
  if (version && std::memcmp(version, kVersion, kVersionLength) != 0) note(Fault(0, "version", "not 09.000.013"));
  const int count = header.Byte("profile count");
  if (!header.Ok()) {
    if (why) *why = Fault(header);
    return false;
  }
  std::unique_ptr<TPrefixSums> sums;
  int found = 0;
  size_t at = header.Position();
  while (at < bytes.size()) {
    auto p = std::make_unique<SProfile>();
    const SRecordRead read = ReadRecordAt(bytes, at, sums.get(), false, p.get());
    if (read.result == ERecord::kGood) {
      if (found == count)
        note(Fault(at, "profile count",
                   "the file holds more than the " + std::to_string(count) + " profile(s) it counts"));
      if (found < kMaxProfiles) {
        if (out) out->push_back(std::move(p));
      } else if (found == kMaxProfiles) {
        note(Fault(at, "profile count", "more than 255 profiles"));
      }
      ++found;
      at = read.end;
      continue;
    }
    if (found >= count)
      note(Fault(at, "end", std::to_string(bytes.size() - at) + " byte(s) follow the " + std::to_string(count) +
                                " profile(s) it counts"));
    else
      note(read.result == ERecord::kBadChecksum
               ? Fault(read.end, "checksum", "does not match profile " + std::to_string(found + 1))
               : read.fault);
    // A record that does not check is skipped. Where its lengths lead to the next good record
    // (or to the end), that is where it ended; otherwise the next place at which a whole record
    // reads and checks is looked for, byte by byte.
    const bool followed = read.result != ERecord::kLost &&
                          (read.end == bytes.size() ||
                           ReadRecordAt(bytes, read.end, sums.get(), false, nullptr).result == ERecord::kGood);
    if (followed) {
      at = read.end;
      continue;
    }
    if (!sums) sums = std::make_unique<TPrefixSums>(bytes);
    size_t next = at + 1;
    while (next < bytes.size() && ReadRecordAt(bytes, next, sums.get(), true, nullptr).result != ERecord::kGood) ++next;
    at = next;
  }
  if (found < count && fault.empty())
    note(Fault(bytes.size(), "profile count", "the file ends after " + std::to_string(found) + " of the " +
                                                  std::to_string(count) + " profiles it counts"));
  if (!fault.empty() && why) *why = fault;
  return fault.empty();
}

TZRProfileManager::ELoad TZRProfileManager::Load() {
  Clear();
  std::string bytes, why;
  // Taken before the read: a change made in between is then seen as another writer's.
  stamp_ = files_->Stamp(kFileName);
  const EUserFileRead read = files_->Read(kFileName, kMaxFileSize, &bytes, &why);
  if (read == EUserFileRead::kMissing) return ELoad::kNoFile;
  if (read == EUserFileRead::kRefused) {
    keepFile_ = true;
    report_.problem = SUserFileReport::kRefused;
    report_.why = why;
    report_.where = files_->Where(kFileName);
    DebugLog("%s: %s; it is left as it is and not written in this run, starting without profiles", kFileName,
             why.c_str());
    return ELoad::kRefused;
  }
  std::string fault;
  const bool whole = Parse(bytes, &profiles_, &fault);
  if (whole && read == EUserFileRead::kRead) {
    RememberWritten();
    return ELoad::kLoaded;
  }
  if (read == EUserFileRead::kTooLarge) fault = whole ? why : why + "; " + fault;
  return SetAsideDamaged(fault);
}

TZRProfileManager::ELoad TZRProfileManager::SetAsideDamaged(const std::string& why) {
  report_.problem = SUserFileReport::kDamaged;
  report_.why = why;
  report_.recovered = GetCount();
  report_.where = files_->Where(kFileName);
  TString keptAs;
  if (!files_->SetAside(kFileName, ".bad", &keptAs)) {
    keepFile_ = true;
    DebugLog("%s: %s; it could not be moved aside, so it is left as it is and not written in this run; "
             "%d profile(s) recovered", kFileName, why.c_str(), report_.recovered);
    return ELoad::kSetAside;
  }
  stamp_ = files_->Stamp(kFileName);
  report_.keptAs = files_->Where(keptAs);
  DebugLog("%s: %s; kept as %s, %d profile(s) recovered", kFileName, why.c_str(), keptAs.CStr(), report_.recovered);
  // The recovered profiles are written at once, so they are there also after a crash.
  std::string failure;
  if (report_.recovered > 0 && !WriteFile(&failure))
    DebugLog("%s: the recovered profiles could not be written yet (%s); the next save tries again", kFileName,
             failure.c_str());
  return ELoad::kSetAside;
}

std::string TZRProfileManager::Serialise() const {
  std::vector<std::string> storage;
  std::string all;
  for (std::string_view piece : SerialisePieces(&storage)) all.append(piece);
  return all;
}

std::vector<std::string_view> TZRProfileManager::SerialisePieces(std::vector<std::string>* storage) const {
  storage->assign(1, std::string(kVersion, kVersionLength));
  storage->front().push_back(static_cast<char>(profiles_.size()));
  for (const auto& p : profiles_) {
    std::string out;
    const TString name = p->GetName(), level = p->GetLevelName();
    const int used = UsedLength(*p);
    out.push_back(static_cast<char>(name.Length()));
    out.append(name.CStr(), static_cast<size_t>(name.Length()));
    out.push_back(static_cast<char>(p->cursorFlag));
    out.push_back(static_cast<char>(p->tutorialFlag));
    out.push_back(static_cast<char>(level.Length()));
    out.append(level.CStr(), static_cast<size_t>(level.Length()));
    AppendLe32(out, p->reserved);
    AppendLe32(out, static_cast<uint32_t>(used));
    out.append(reinterpret_cast<const char*>(p->progress), static_cast<size_t>(used));
    AppendLe32(out, SProfileChecksum(*p));
    storage->push_back(std::move(out));
  }
  return std::vector<std::string_view>(storage->begin(), storage->end());
}

bool TZRProfileManager::Save() {
  if (!selected_) return true;
  if (keepFile_) {
    if (!keptReported_)
      DebugLog("%s: not written: the file found at start is kept as it was for the rest of this run", kFileName);
    keptReported_ = true;
    return false;
  }
  if (!TakeInChangesMadeElsewhere()) return false;
  // Autosave comes every few seconds; a file that holds these bytes already is left alone.
  if (MatchesWritten()) return true;
  std::string why;
  const bool written = WriteFile(&why);
  TZRPlayerNotices::Get().Saved(files_->Where(kFileName), written, why);
  if (written) {
    if (failedSaves_ > 0)
      DebugLog("%s: written again, after %d save(s) that could not write it", kFileName, failedSaves_);
    failedSaves_ = 0;
    return true;
  }
  // Said once while it lasts: autosave tries again every few seconds.
  if (failedSaves_++ == 0)
    DebugLog("%s: could not be written (%s); the previous file is kept, and every later save tries again", kFileName,
             why.c_str());
  return false;
}

bool TZRProfileManager::WriteFile(std::string* why) {
  std::vector<std::string> storage;
  if (!files_->Write(kFileName, SerialisePieces(&storage), why)) return false;
  stamp_ = files_->Stamp(kFileName);
  RememberWritten();
  return true;
}

TString TZRProfileManager::KeepCopy(const char* suffix, std::string* why) {
  const TString name = files_->FreeNameBeside(kFileName, suffix);
  std::vector<std::string> storage;
  return files_->Write(name, SerialisePieces(&storage), why) ? name : TString();
}

namespace {

int IndexByName(const std::vector<SProfile>& list, const TString& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].GetName().Equals(name)) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool TZRProfileManager::TakeInChangesMadeElsewhere() {
  const std::string stamp = files_->Stamp(kFileName);
  if (stamp == stamp_) return true;
  // Another process (a second copy started with --multiple, the player's own hand) replaced or
  // changed the file since this copy last read or wrote it.
  std::string bytes, why;
  const EUserFileRead read = files_->Read(kFileName, kMaxFileSize, &bytes, &why);
  stamp_ = stamp;
  if (read == EUserFileRead::kMissing) {
    DebugLog("%s: removed by another process since this copy read or wrote it; this copy's profiles are written again",
             kFileName);
    written_.clear();
    writtenKnown_ = false;
    return true;
  }
  if (read != EUserFileRead::kRead) {
    // What cannot be read whole cannot be kept either: it is not replaced in this run.
    keepFile_ = true;
    DebugLog("%s: changed by another process, and now %s; it is left as it is and not written in this run", kFileName,
             why.c_str());
    TZRPlayerNotices::Get().Saved(files_->Where(kFileName), false, why);
    return false;
  }
  std::vector<std::unique_ptr<SProfile>> parsed;
  std::string fault;
  const bool whole = Parse(bytes, &parsed, &fault);
  std::vector<SProfile> theirs;
  for (const auto& p : parsed) theirs.push_back(*p);
  std::vector<SProfile> base = writtenKnown_ ? written_ : std::vector<SProfile>();
  int taken = 0, added = 0, removed = 0;
  std::vector<std::string> conflicts;
  for (const SProfile& t : theirs) {
    const TString name = t.GetName();
    const int b = IndexByName(base, name);
    const bool theirsChanged = b < 0 || !SameFileImage(base[size_t(b)], t);
    const int o = FindIndex(name);
    if (o >= 0) {
      SProfile& ours = *profiles_[size_t(o)];
      const bool oursChanged = b < 0 || !SameFileImage(base[size_t(b)], ours);
      if (!oursChanged) {
        if (theirsChanged) ++taken;
        ours = t;
      } else if (theirsChanged && !SameFileImage(ours, t)) {
        conflicts.push_back(name.CStr());
      }
    } else if (b >= 0) {
      // Deleted here; changed there since, it is kept with the other copy's file.
      if (theirsChanged) conflicts.push_back(name.CStr());
    } else if (GetCount() < kMaxProfiles && !RefuseName(name)) {
      profiles_.push_back(std::make_unique<SProfile>(t));
      ++added;
    } else {
      conflicts.push_back(name.CStr());
    }
  }
  // Deleted there and left alone here: gone, unless it is the one this copy plays.
  for (int o = GetCount() - 1; o >= 0; --o) {
    const SProfile& ours = *profiles_[size_t(o)];
    const int b = IndexByName(base, ours.GetName());
    if (b < 0 || o == current_ || IndexByName(theirs, ours.GetName()) >= 0 || !SameFileImage(base[size_t(b)], ours))
      continue;
    profiles_.erase(profiles_.begin() + o);
    if (current_ > o) --current_;
    ++removed;
  }
  written_ = theirs;
  writtenKnown_ = true;
  std::string merged = "merged by profile name: " + std::to_string(taken) + " taken from it, " +
                       std::to_string(added) + " added, " + std::to_string(removed) + " removed";
  if (whole && conflicts.empty()) {
    DebugLog("%s: changed by another process since this copy read or wrote it; %s", kFileName, merged.c_str());
    return true;
  }
  // Something of that file would be lost by writing over it: a copy of it is kept first.
  std::string list;
  for (const std::string& name : conflicts) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  const std::string what = whole ? "profile(s) " + list + " changed here and there; this copy's are kept"
                                 : "it is damaged (" + fault + ")";
  if (keptOther_.Length() == 0) keptOther_ = files_->FreeNameBeside(kFileName, whole ? ".changed" : ".bad");
  std::string failure;
  if (!files_->Write(keptOther_, {std::string_view(bytes)}, &failure)) {
    DebugLog("%s: changed by another process; %s, and a copy of it could not be kept (%s), so it is not replaced",
             kFileName, what.c_str(), failure.c_str());
    writtenKnown_ = false;
    stamp_.clear();
    return false;
  }
  DebugLog("%s: changed by another process since this copy read or wrote it; %s; %s; that file is kept as %s",
           kFileName, merged.c_str(), what.c_str(), keptOther_.CStr());
  if (!otherTold_) TZRPlayerNotices::Get().Queue("profiles_changed_elsewhere", files_->Where(keptOther_));
  otherTold_ = true;
  return true;
}

bool TZRProfileManager::MatchesWritten() const {
  if (!writtenKnown_ || written_.size() != profiles_.size()) return false;
  for (size_t i = 0; i < profiles_.size(); ++i)
    if (!SameFileImage(*profiles_[i], written_[i])) return false;
  return true;
}

void TZRProfileManager::RememberWritten() {
  written_.resize(profiles_.size());
  for (size_t i = 0; i < profiles_.size(); ++i) written_[i] = *profiles_[i];
  writtenKnown_ = true;
}

bool TZRProfileManager::SelectByName(const TString& name) {
  if (name.Length() > 0) {
    for (size_t i = 0; i < profiles_.size(); ++i) {
      const char* field = profiles_[i]->name;
      if (strnlen(field, SProfile::kTextField) == size_t(name.Length()) &&
          std::memcmp(field, name.CStr(), static_cast<size_t>(name.Length())) == 0) {
        selected_ = true;
        current_ = static_cast<int>(i);
        return true;
      }
    }
  }
  selected_ = false;
  default_.Reset();
  current_ = -1;
  return false;
}

const char* TZRProfileManager::RefuseName(const TString& name) const {
  if (name.Length() == 0) return "the name is empty";
  if (name.Length() > SProfile::kMaxText) return "the name is longer than 31 bytes";
  for (int i = 0; i < name.Length(); ++i) {
    const auto c = static_cast<unsigned char>(name.CharAt(i));
    if (c < 32 || c == 127) return "the name holds a control character";
  }
  if (IsNameInUse(name)) return "the name is in use";
  return nullptr;
}

bool TZRProfileManager::Add(const TString& name) {
  const char* refused = GetCount() >= kMaxProfiles ? "255 profiles exist already" : RefuseName(name);
  if (refused) {
    DebugLog("New profile \"%s\" refused: %s", name.CStr(), refused);
    return false;
  }
  auto p = std::make_unique<SProfile>();
  p->SetName(name);
  profiles_.push_back(std::move(p));
  return true;
}

bool TZRProfileManager::Rename(const TString& oldName, const TString& newName) {
  const int index = FindIndex(oldName);
  bool renamed = false;
  if (index >= 0 && !oldName.Equals(newName)) {
    if (const char* refused = RefuseName(newName))
      DebugLog("Renaming profile \"%s\" to \"%s\" refused: %s", oldName.CStr(), newName.CStr(), refused);
    else {
      profiles_[size_t(index)]->SetName(newName);
      renamed = true;
    }
  }
  Save();
  return renamed;
}

void TZRProfileManager::Delete(const TString& name) {
  const int index = FindIndex(name);
  if (index >= 0) {
    profiles_.erase(profiles_.begin() + index);
    if (current_ == index)
      ChooseAfterDeleting(index);
    else if (current_ > index)
      --current_;
  }
  if (profiles_.empty()) {
    current_ = -1;
    default_.Reset();
  }
  Save();
  // With nobody left, nothing more is stored for anybody (the file of none is written above).
  if (current_ < 0) selected_ = false;
}

// The current player is gone: the one now in that place, or else the last, plays on, so that
// nothing is ever stored into a record that no file keeps.
void TZRProfileManager::ChooseAfterDeleting(int index) {
  default_.Reset();
  current_ = profiles_.empty() ? -1 : std::min(index, GetCount() - 1);
}

int TZRProfileManager::FindIndex(const TString& name) const {
  for (size_t i = 0; i < profiles_.size(); ++i)
    if (profiles_[i]->GetName().Equals(name)) return static_cast<int>(i);
  return -1;
}

TString TZRProfileManager::GetName(int index) const {
  return index >= 0 && index < GetCount() ? profiles_[size_t(index)]->GetName() : TString();
}

SProfile* TZRProfileManager::GetProfile(int index) {
  return index >= 0 && index < GetCount() ? profiles_[size_t(index)].get() : nullptr;
}

SProfile& TZRProfileManager::GetCurrent() {
  SProfile* p = GetProfile(current_);
  return p ? *p : default_;
}

void TZRProfileManager::Clear() {
  profiles_.clear();
  default_.Reset();
  current_ = -1;
  selected_ = false;
  keepFile_ = false;
  keptReported_ = false;
  written_.clear();
  writtenKnown_ = false;
  stamp_.clear();
  keptOther_ = TString();
  otherTold_ = false;
  failedSaves_ = 0;
  report_ = SUserFileReport();
}
