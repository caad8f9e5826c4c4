// SProfile and TZRProfileManager: the players' records and "user:profiles.dat".
#include "game/shell/profiles/tzrprofilemanager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/base/debuglog.h"
#include "game/shell/profiles/tzrbytereader.h"
#include "game/shell/profiles/tzruserfiles.h"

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

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Where and what went wrong first, for the log: "byte N: field: problem".
std::string Fault(size_t at, const char* field, const std::string& problem) {
  return "byte " + std::to_string(at) + ": " + field + ": " + problem;
}

std::string Fault(const TZRByteReader& r) {
  return Fault(r.FailedAt(), r.FailedField(), r.Problem() ? r.Problem() : "the file ends inside it");
}

bool ReadText(TZRByteReader& r, char* field, const char* what) {
  const uint8_t n = r.Byte(what);
  if (r.Ok() && n > SProfile::kMaxText) return r.Fail(what, "longer than 31 bytes");
  const uint8_t* text = r.Take(n, what);
  if (!text) return false;
  // The text replaces the blank record's ("level1" too, for an empty level name).
  std::memset(field, 0, SProfile::kTextField);
  std::memcpy(field, text, n);
  return true;
}

// One record's fields in file order and the checksum stored after them; false when its lengths
// cannot be followed.
bool ReadRecord(TZRByteReader& r, SProfile* p, uint32_t* stored) {
  ReadText(r, p->name, "name");
  p->cursorFlag = r.Byte("cursor flag");
  p->tutorialFlag = r.Byte("tutorial flag");
  ReadText(r, p->levelName, "level name");
  p->reserved = r.Le32("reserved");
  const uint32_t length = r.Le32("progress length");
  if (r.Ok() && length > uint32_t(SProfile::kProgressSize)) return r.Fail("progress length", "outside 0..16384");
  if (const uint8_t* progress = r.Take(length, "progress")) {
    std::memcpy(p->progress, progress, length);
    p->progressLength = static_cast<int32_t>(length);
  }
  *stored = r.Le32("checksum");
  return r.Ok();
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
  TZRByteReader r(bytes);
  const uint8_t* version = r.Take(kVersionLength, "version");
  if (version && std::memcmp(version, kVersion, kVersionLength) != 0) r.Fail("version", "not 09.000.013");
  const int count = r.Byte("profile count");
  // A record that does not check is dropped; its lengths still lead to the next one. Such a fault
  // comes before any the reader stops at.
  std::string badChecksum;
  for (int i = 0; r.Ok() && i < count; ++i) {
    auto p = std::make_unique<SProfile>();
    uint32_t stored = 0;
    if (!ReadRecord(r, p.get(), &stored)) break;
    if (stored != SProfileChecksum(*p)) {
      if (badChecksum.empty())
        badChecksum = Fault(r.Position(), "checksum", "does not match profile " + std::to_string(i + 1));
      continue;
    }
    p->SetName(p->GetName());
    p->SetLevelName(p->GetLevelName());
    if (out) out->push_back(std::move(p));
  }
  const bool whole = r.Ok() && badChecksum.empty();
  if (!whole && why) *why = badChecksum.empty() ? Fault(r) : badChecksum;
  return whole;
}

TZRProfileManager::ELoad TZRProfileManager::Load() {
  Clear();
  std::string bytes, why;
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
  if (!files_->SetAside(kFileName, &keptAs)) {
    keepFile_ = true;
    DebugLog("%s: %s; it could not be moved aside, so it is left as it is and not written in this run; "
             "%d profile(s) recovered", kFileName, why.c_str(), report_.recovered);
    return ELoad::kSetAside;
  }
  report_.keptAs = files_->Where(keptAs);
  DebugLog("%s: %s; kept as %s, %d profile(s) recovered", kFileName, why.c_str(), keptAs.CStr(), report_.recovered);
  // The recovered profiles are written at once, so they are there also after a crash.
  if (report_.recovered > 0 && !WriteFile())
    DebugLog("%s: the recovered profiles could not be written yet; the next save tries again", kFileName);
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
    PutLe32(out, p->reserved);
    PutLe32(out, static_cast<uint32_t>(used));
    out.append(reinterpret_cast<const char*>(p->progress), static_cast<size_t>(used));
    PutLe32(out, SProfileChecksum(*p));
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
  // Autosave comes every few seconds; a file that holds these bytes already is left alone.
  if (MatchesWritten()) return true;
  if (WriteFile()) return true;
  DebugLog("%s: could not be written; the previous file is kept", kFileName);
  return false;
}

bool TZRProfileManager::WriteFile() {
  std::vector<std::string> storage;
  if (!files_->Write(kFileName, SerialisePieces(&storage))) return false;
  RememberWritten();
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
  report_ = SUserFileReport();
}
