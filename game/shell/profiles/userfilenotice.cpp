// The player's word on a profiles or settings file that was damaged or could not be read at start.
#include "game/shell/profiles/userfilenotice.h"

#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"

namespace {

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

TString TableText(const char* label, const TString& p1, const TString& p2) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label, p1, p2) : TString(label);
}

}  // namespace

TString ComposeUserFileNotice(const SUserFileReport& profiles, const SUserFileReport& settings, const TNoticeText& text) {
  const TString first = ProfilesNotice(profiles, text), second = SettingsNotice(settings, text);
  if (first.Length() == 0) return second;
  if (second.Length() == 0) return first;
  return TString::Format("%s %s", first.CStr(), second.CStr());
}

TString TakeUserFileNotice(const TNoticeText& text) {
  static const SUserFileReport kNothing;
  SUserFileReport& profiles = TZRProfileManager::Get().LoadReport();
  TZRGameSettings* settings = TZRGameSettings::Get();
  SUserFileReport* settingsReport = settings ? &settings->LoadReport() : nullptr;
  const TString notice = ComposeUserFileNotice(profiles.told ? kNothing : profiles,
                                               !settingsReport || settingsReport->told ? kNothing : *settingsReport,
                                               text ? text : TNoticeText(TableText));
  profiles.told = true;
  if (settingsReport) settingsReport->told = true;
  return notice;
}
