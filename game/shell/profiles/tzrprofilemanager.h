// SProfile and TZRProfileManager: the players' named records (options, next level, saved progress)
// and their file "user:profiles.dat".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tstring.h"

#include "game/shell/profiles/tzruserfiles.h"

// One player's record. Its byte image (name, level name, progress length, progress block, reserved,
// cursor flag, tutorial flag, two zero bytes: kImageSize) is what the file's checksum covers.
struct SProfile {
  static constexpr int kTextField = 32;      // bytes of the name and level-name fields
  static constexpr int kMaxText = kTextField - 1;
  static constexpr int kProgressSize = 16384;
  static constexpr int kImageSize = 16460;

  char name[kTextField];
  char levelName[kTextField];
  int32_t progressLength;  // used bytes of the progress block; 0 = nothing saved
  uint8_t progress[kProgressSize];
  uint32_t reserved;       // kept as read, never interpreted
  uint8_t cursorFlag;      // 1 drawn cursors, 0 system cursors
  uint8_t tutorialFlag;    // 1 the tutorial runs
  uint8_t padding[2];

  SProfile() { Reset(); }
  // The blank record: no name, "level1", no progress, drawn cursors, tutorial on.
  void Reset();
  // Texts longer than the field allows are cut to its last whole byte.
  void SetName(const TString& text);
  void SetLevelName(const TString& text);
  TString GetName() const;
  TString GetLevelName() const;
  // Forgets the saved progress: used length 0 and the whole block zero.
  void ClearProgress();
  // Replaces the progress with the bytes; false (nothing changed) when they do not fit.
  bool SetProgress(const uint8_t* bytes, int length);
};

// The file's checksum of a record: the wrapping byte sum of its image as a reader rebuilds it from
// the file (texts up to their terminator, the progress block zero beyond the used length), so a
// record whose progress was cut short without clearing the rest still checks.
uint32_t SProfileChecksum(const SProfile& profile);

class TZRProfileManager {
 public:
  static constexpr int kMaxProfiles = 255;  // the file's count is one byte
  static constexpr const char* kFileName = "user:profiles.dat";
  static constexpr const char* kVersion = "09.000.013";
  // The largest file the format holds: version, count, then 255 records with both texts and the
  // progress block full.
  static constexpr size_t kMaxFileSize =
      10 + 1 +
      size_t(kMaxProfiles) *
          (1 + SProfile::kMaxText + 1 + 1 + 1 + SProfile::kMaxText + 4 + 4 + SProfile::kProgressSize + 4);

  // kSetAside: the file was damaged and moved aside; the profiles that checked were kept.
  // kRefused: a file is there that could not be read; it is never written in this run.
  enum class ELoad { kNoFile, kLoaded, kSetAside, kRefused };


  // The game's profiles.
  static TZRProfileManager& Get();

  // files: where "user:profiles.dat" lives (null: the disk).
  explicit TZRProfileManager(TZRUserFiles* files = nullptr);

  // Reads the file. A file that fails its version, structure or checksum test is moved aside
  // with one log line, keeping every profile that reads and checks (written back at once). A file
  // that cannot be read, or is no regular file, is logged and left alone for the rest of the run.
  ELoad Load();
  // What the last Load found wrong, for the player's notice.
  SUserFileReport& LoadReport() { return report_; }
  // Writes every profile while a listed one is selected, unless the file already holds exactly
  // these bytes; true also when there was nothing to write. False (logged once while it lasts,
  // and told to the player's notices) when the write failed (the previous file stays as it was)
  // or the file is kept as it was found. A file that another process changed since this copy
  // last read or wrote it is merged by profile name first: what only the other side changed is
  // taken in, and where both changed one profile this copy's wins and the other file is kept
  // aside (logged, and told once).
  bool Save();
  // Writes the list as it is now into a new file beside the profiles file (its name plus suffix
  // and a number when taken); the name written, empty (why says why) when it could not be.
  TString KeepCopy(const char* suffix, std::string* why);
  // True while the file found at start is never to be written (it could not be read or moved).
  bool IsFileKept() const { return keepFile_; }
  // The record whose name is exactly the name becomes current; false selects the blank record and
  // turns saving off.
  bool SelectByName(const TString& name);
  // Appends a blank profile; neither selects nor saves. False (logged) for a name that is empty,
  // too long, holds control bytes or is in use, or when the list is full.
  bool Add(const TString& name);
  // Renames the first profile of that name (a refused new name renames nothing), then saves.
  // True when a profile was renamed.
  bool Rename(const TString& oldName, const TString& newName);
  // Removes the first profile of that name, then saves. Deleting the current profile makes the
  // one in its place (or the last) current; deleting the last one leaves the blank record
  // current and saving off.
  void Delete(const TString& name);
  bool IsNameInUse(const TString& name) const { return FindIndex(name) >= 0; }
  int FindIndex(const TString& name) const;
  // -1 when the blank record is current.
  int GetCurrentIndex() const { return current_; }
  int GetCount() const { return static_cast<int>(profiles_.size()); }
  TString GetName(int index) const;
  SProfile* GetProfile(int index);
  SProfile& GetCurrent();
  bool IsSelected() const { return selected_; }
  // Empties the list and forgets the file found at start; the blank record is current and
  // saving is off.
  void Clear();

  // Why a name cannot be given to a profile; null when it can.
  const char* RefuseName(const TString& name) const;

  // The file image of the list, and the reader behind Load (tests and fuzzing use both). The
  // reader appends every record that reads and checks, in file order (at most 255): a record that
  // does not is skipped by its lengths where they lead to the next good one, else by a search for
  // the next place where a whole record reads and checks; a wrong version or more records than
  // counted do not stop it. True when the whole image was good, else why says where and what
  // first went wrong.
  std::string Serialise() const;
  static bool Parse(const std::string& bytes, std::vector<std::unique_ptr<SProfile>>* out, std::string* why);

 private:
  std::vector<std::string_view> SerialisePieces(std::vector<std::string>* storage) const;
  ELoad SetAsideDamaged(const std::string& why);
  bool WriteFile(std::string* why);
  // Before a write: false when the file on disk must not be replaced now.
  bool TakeInChangesMadeElsewhere();
  // Whether the file on the disk holds exactly what the list would write now.
  bool MatchesWritten() const;
  void RememberWritten();
  void ChooseAfterDeleting(int index);

  TZRUserFiles* files_;
  std::vector<std::unique_ptr<SProfile>> profiles_;
  SProfile default_;
  int current_ = -1;
  bool selected_ = false;
  bool keepFile_ = false;
  bool keptReported_ = false;
  SUserFileReport report_;
  // The records as last read from or written to the file; valid only while writtenKnown_.
  std::vector<SProfile> written_;
  bool writtenKnown_ = false;
  // The file's stamp as last read or written here: another writer's change shows as a new one.
  std::string stamp_;
  // Where the other writer's file was kept the first time it would have been lost; later ones
  // replace it there.
  TString keptOther_;
  bool otherTold_ = false;
  int failedSaves_ = 0;
};
