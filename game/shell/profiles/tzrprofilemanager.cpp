// SProfile and TZRProfileManager: the players' records and "user:profiles.dat".
#include "game/shell/profiles/tzrprofilemanager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/base/debuglog.h"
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

uint32_t Le32Sum(uint32_t v) { return (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + (v >> 24); }

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads the file image field by field; every read says what it was reading for the log.
class TReader {
 public:
  explicit TReader(const std::string& bytes) : bytes_(bytes) {}
  bool Take(void* out, size_t n, const char* what) {
    if (bytes_.size() - at_ < n) return Fail(what, "the file ends inside it");
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Byte(uint8_t* out, const char* what) { return Take(out, 1, what); }
  bool Le32(uint32_t* out, const char* what) {
    uint8_t b[4];
    if (!Take(b, 4, what)) return false;
    *out = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
  }
  bool Fail(const char* what, const char* problem) {
    if (why_.empty()) why_ = "byte " + std::to_string(at_) + ": " + what + ": " + problem;
    return false;
  }
  std::string& Why() { return why_; }
  size_t At() const { return at_; }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  std::string why_;
};

bool ReadText(TReader& r, char* field, const char* what) {
  uint8_t n = 0;
  if (!r.Byte(&n, what)) return false;
  if (n > SProfile::kMaxText) return r.Fail(what, "longer than 31 bytes");
  // The text replaces the blank record's ("level1" too, for an empty level name).
  std::memset(field, 0, SProfile::kTextField);
  return r.Take(field, n, what);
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
  const int used = p.progressLength < 0 ? 0 : (p.progressLength > SProfile::kProgressSize ? SProfile::kProgressSize : p.progressLength);
  // The texts count up to their terminator and the padding not at all: the file carries nothing
  // else of them, so a reader rebuilds exactly these bytes.
  return ByteSum(p.name, strnlen(p.name, SProfile::kMaxText)) +
         ByteSum(p.levelName, strnlen(p.levelName, SProfile::kMaxText)) +
         Le32Sum(static_cast<uint32_t>(p.progressLength)) + ByteSum(p.progress, static_cast<size_t>(used)) +
         Le32Sum(p.reserved) + p.cursorFlag + p.tutorialFlag;
}

TZRProfileManager& TZRProfileManager::Get() {
  static TZRProfileManager manager;
  return manager;
}

TZRProfileManager::TZRProfileManager(TZRUserFiles* files) : files_(files ? files : &GetDiskUserFiles()) {}

bool TZRProfileManager::Parse(const std::string& bytes, std::vector<std::unique_ptr<SProfile>>* out, std::string* why) {
  TReader r(bytes);
  std::vector<std::unique_ptr<SProfile>> read;
  char version[kVersionLength];
  uint8_t count = 0;
  bool ok = r.Take(version, sizeof version, "version");
  if (ok && std::memcmp(version, kVersion, kVersionLength) != 0) ok = r.Fail("version", "not 09.000.013");
  ok = ok && r.Byte(&count, "profile count");
  for (int i = 0; ok && i < count; ++i) {
    auto p = std::make_unique<SProfile>();
    uint32_t length = 0, stored = 0;
    ok = ReadText(r, p->name, "name") && r.Byte(&p->cursorFlag, "cursor flag") &&
         r.Byte(&p->tutorialFlag, "tutorial flag") && ReadText(r, p->levelName, "level name") &&
         r.Le32(&p->reserved, "reserved") && r.Le32(&length, "progress length");
    if (ok && length > uint32_t(SProfile::kProgressSize)) ok = r.Fail("progress length", "outside 0..16384");
    if (ok) {
      p->progressLength = static_cast<int32_t>(length);
      ok = r.Take(p->progress, length, "progress") && r.Le32(&stored, "checksum");
    }
    if (ok && stored != SProfileChecksum(*p)) {
      ok = r.Fail("checksum", ("does not match profile " + std::to_string(i + 1)).c_str());
    }
    if (ok) {
      p->SetName(p->GetName());
      p->SetLevelName(p->GetLevelName());
      read.push_back(std::move(p));
    }
  }
  if (!ok) {
    if (why) *why = r.Why();
    return false;
  }
  for (auto& p : read) out->push_back(std::move(p));
  return true;
}

TZRProfileManager::ELoad TZRProfileManager::Load() {
  Clear();
  std::string bytes;
  if (!files_->Read(kFileName, &bytes)) return ELoad::kNoFile;
  std::string why;
  if (Parse(bytes, &profiles_, &why)) return ELoad::kLoaded;
  TString keptAs;
  if (files_->SetAside(kFileName, &keptAs))
    DebugLog("%s: %s; kept as %s, starting without profiles", kFileName, why.c_str(), keptAs.CStr());
  else
    DebugLog("%s: %s; could not be moved aside, starting without profiles", kFileName, why.c_str());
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
    const int used = p->progressLength < 0 ? 0 : p->progressLength;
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
  std::vector<std::string> storage;
  if (files_->Write(kFileName, SerialisePieces(&storage))) return true;
  DebugLog("%s: could not be written; the previous file is kept", kFileName);
  return false;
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
}
