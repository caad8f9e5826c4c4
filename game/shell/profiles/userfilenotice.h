// The player's word on the player's own files: a profiles or settings file that was damaged or
// could not be read at start, a user folder that takes no new files, and, while the game runs,
// saves that fail and work again.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>

#include "core/base/tstring.h"
#include "game/shell/profiles/tzruserfiles.h"

// The string-table text of a label with up to two parameters.
using TNoticeText = std::function<TString(const char* label, const TString& p1, const TString& p2)>;

// What happened to each file, how many players were recovered and where a damaged file is kept,
// then whether the folder takes new files; empty when no report holds a problem.
TString ComposeUserFileNotice(const SUserFileReport& profiles, const SUserFileReport& settings,
                              const SUserFileReport& folder, const TNoticeText& text);

// Once: the notice for what the game's profiles and settings found at start, and the user folder,
// that the player has not been told yet; empty afterwards and when all was well. Unset text: the
// game's string table.
TString TakeUserFileNotice(const TNoticeText& text = nullptr);

// Tries at start whether the folder of the player's files takes a new file. When it does not,
// the log says so and the start notice tells the player that nothing of the session can be kept
// (kRefused, where = the folder), the report kept in the player's notices; answers false then.
bool CheckUserFolder(TZRUserFiles& files);

// The notices the player gets while playing, shown one after another over the screen: a save of
// the player's files that fails (once, until saving works again), saving that works again, and
// what the profiles or the running level had to keep aside.
class TZRPlayerNotices {
 public:
  static TZRPlayerNotices& Get();

  // A write of one of the player's files (where: the file as the player finds it) ended. The
  // first failure while every file was written tells the player that progress cannot be saved
  // and why; the write that leaves no file failing tells them that saving works again.
  void Saved(const TString& where, bool ok, const std::string& why);
  // The player was told at start that nothing can be saved: the failures that follow say
  // nothing new, but saving that works again is still said.
  void FailingToldAtStart();
  bool IsFailing() const { return !failing_.empty(); }

  // A notice of its own (the string table's text of a label).
  void Queue(const char* label, const TString& p1 = TString(), const TString& p2 = TString());
  // The next notice to show, once; empty when none waits.
  TString Take();
  bool HasWaiting() const { return !waiting_.empty(); }

  // What the start's trial write found in the user folder, beside the profiles' and settings'
  // own reports; Reset leaves it, as it is the start's and not a notice.
  SUserFileReport& FolderReport() { return folder_; }

  // Unset: the game's string table. Tests show labels instead.
  void SetText(TNoticeText text) { text_ = std::move(text); }
  // Forgets every notice and failure; the text source stays.
  void Reset();

 private:
  std::set<std::string> failing_;
  bool toldFailing_ = false;
  std::deque<TString> waiting_;
  TNoticeText text_;
  SUserFileReport folder_;
};
