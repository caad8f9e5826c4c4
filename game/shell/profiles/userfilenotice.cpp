// The player's word on the player's own files: damaged or unreadable at start, a folder that takes
// no new files, saves that fail and work again.
#include "game/shell/profiles/userfilenotice.h"

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/main/shelltext.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"

namespace {

// Turns the reports on the profiles file, the settings file and the user folder into one text for
// the start, and queues short notices about saves during play. The start text is built from label
// lookups, and a report already told is swapped for an empty one, so its problem is not told
// twice. CheckUserFolder fills the folder's report, so it has to run before TakeUserFileNotice for
// a refusal to be in that text. A refusal also marks failing saves as told, which keeps Saved from
// repeating the news.
TString Recovered(int count, const TNoticeText& text) {
  if (count <= 0) return text("userfile_recovered_none", TString(), TString());
  if (count == 1) return text("userfile_recovered_one", TString(), TString());
  return text("userfile_recovered_many", TString::Format("%d", count), TString());
}

TString ProfilesNotice(const SUserFileReport& r, const TNoticeText& text) {
  const TString why(r.why.c_str());
  switch (r.problem) {
    case SUserFileReport::kRefused:
      return text("userfile_profiles_refused", r.where, why);
    case SUserFileReport::kDamaged:
      // An empty keptAs means there is no kept file to name, so the text names the file's own
      // place instead. The count is looked up first: with 3 recovered, the finished "many" text
      // holding "3" becomes the first parameter here.
      if (r.keptAs.Length() == 0) return text("userfile_profiles_stuck", Recovered(r.recovered, text), r.where);
      return text("userfile_profiles_damaged", Recovered(r.recovered, text), r.keptAs);
    default:
      return TString();
  }
}

TString SettingsNotice(const SUserFileReport& r, const TNoticeText& text) {
  switch (r.problem) {
    case SUserFileReport::kRefused:
      return text("userfile_settings_refused", r.where, TString(r.why.c_str()));
    case SUserFileReport::kDamaged:
      if (r.keptAs.Length() == 0) return text("userfile_settings_stuck", r.where, TString());
      return text("userfile_settings_damaged", r.keptAs, TString());
    default:
      return TString();
  }
}

TString FolderNotice(const SUserFileReport& r, const TNoticeText& text) {
  if (r.problem == SUserFileReport::kNone) return TString();
  return text("userfolder_refused", r.where, TString(r.why.c_str()));
}

// An empty part brings no space with it, so a single problem out of three yields exactly its own
// text.
TString Joined(const TString& first, const TString& second) {
  if (first.Length() == 0) return second;
  if (second.Length() == 0) return first;
  return TString::Format("%s %s", first.CStr(), second.CStr());
}

}  // namespace

TString ComposeUserFileNotice(const SUserFileReport& profiles, const SUserFileReport& settings,
                              const SUserFileReport& folder, const TNoticeText& text) {
  return Joined(Joined(ProfilesNotice(profiles, text), SettingsNotice(settings, text)), FolderNotice(folder, text));
}

TString TakeUserFileNotice(const TNoticeText& text) {
  static const SUserFileReport kNothing;
  SUserFileReport& profiles = TZRProfileManager::Get().LoadReport();
  TZRGameSettings* settings = TZRGameSettings::Get();
  SUserFileReport* settingsReport = settings ? &settings->LoadReport() : nullptr;
  SUserFileReport& folder = TZRPlayerNotices::Get().FolderReport();
  // These are references to the live reports, so the text has to be composed before told is set
  // below. The other way round, each report would be swapped for kNothing and the notice lost.
  const TString notice = ComposeUserFileNotice(profiles.told ? kNothing : profiles,
                                               !settingsReport || settingsReport->told ? kNothing : *settingsReport,
                                               folder.told ? kNothing : folder, text ? text : TNoticeText(ShellText));
  profiles.told = true;
  if (settingsReport) settingsReport->told = true;
  folder.told = true;
  return notice;
}

bool CheckUserFolder(TZRUserFiles& files) {
  TZRPlayerNotices& notices = TZRPlayerNotices::Get();
  SUserFileReport& report = notices.FolderReport();
  // Drops what an earlier check left, so a folder that takes files now carries no old refusal.
  report = SUserFileReport();
  std::string why;
  if (files.CanCreate(TZRProfileManager::kFileName, &why)) return true;
  report.problem = SUserFileReport::kRefused;
  report.why = why;
  const TString folder = GetUserFolder();
  report.where = folder.Length() ? folder : TString("user:");
  DebugLog("The folder of the player's files %s takes no new file (%s): no profile, progress or setting of this "
           "session can be saved", report.where.CStr(), why.c_str());
  notices.FailingToldAtStart();
  return false;
}

TZRPlayerNotices& TZRPlayerNotices::Get() {
  static TZRPlayerNotices notices;
  return notices;
}

// failing_ holds the files whose latest write failed; toldFailing_ says whether the player knows.
// Say A fails, then B: A queues the failure notice, B only joins the set. When A is written again
// B is still failing, so nothing is said. When B is written too, the set is empty, the "works"
// notice is queued and the flag cleared, so a later failure is told afresh.
void TZRPlayerNotices::Saved(const TString& where, bool ok, const std::string& why) {
  const std::string key = where.CStr();
  if (!ok) {
    const bool first = failing_.empty();
    failing_.insert(key);
    if (first && !toldFailing_) {
      toldFailing_ = true;
      Queue("save_notice_failed", where, TString(why.c_str()));
    }
    return;
  }
  failing_.erase(key);
  // After FailingToldAtStart the flag can be set while the set is empty, so the first successful
  // write already queues the "works" notice.
  if (!failing_.empty() || !toldFailing_) return;
  toldFailing_ = false;
  Queue("save_notice_works");
}

void TZRPlayerNotices::FailingToldAtStart() { toldFailing_ = true; }

void TZRPlayerNotices::Queue(const char* label, const TString& p1, const TString& p2) {
  waiting_.push_back(text_ ? text_(label, p1, p2) : ShellText(label, p1, p2));
  // A screen that stands still draws no frame of its own; the notice needs one.
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

TString TZRPlayerNotices::Take() {
  if (waiting_.empty()) return TString();
  TString next = waiting_.front();
  waiting_.pop_front();
  return next;
}

void TZRPlayerNotices::Reset() {
  failing_.clear();
  toldFailing_ = false;
  waiting_.clear();
}
