// Connects the running level's host hooks to the game shell.
#include "game/play/level/shellbinding.h"

#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/tstringtable.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/widgets/tzrgamecursors.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/play/level/tzrlevel.h"

// The level writes its record into the profile's block through SProgressBlockRef.
static_assert(SProfile::kProgressSize == kProgressBlockSize,
              "the profile's progress block and the record differ in size");
static_assert(sizeof(SProfile::progress) == kProgressBlockSize, "the profile keeps a whole progress block");

TString GameString(const TString& label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : TString(TStringTable::kMissing);
}

void BindLevelToShell(TZRLevel& level)
{
  SPlayHost& h = level.Host();
  h.now = [] { return TPlatform::GetTimer(); };
  h.isAppActive = [] {
    TPlatform* platform = TPlatform::GetInstance();
    return !platform || platform->IsActive();
  };
  h.playEffect = [](const TString& name) { GetGameSound().PlayEffect(name); };
  h.playMusic = [](const TString& name, int loop) { GetGameSound().PlayMusic(name, loop != 0); };
  h.playAmbience = [](const TString& name, int loop) { GetGameSound().PlayAmbience(name, loop != 0); };
  h.stopMusic = [] { GetGameSound().StopMusic(); };
  h.stopAmbience = [] { GetGameSound().StopAmbience(); };
  h.selectCursor = [](int slot) { TZRGameCursors::Get().Select(slot); };
  h.applyCursor = [] { TZRGameCursors::Get().Apply(); };
  h.getString = [](const TString& label) { return GameString(label); };
  h.getSetting = [](const TString& key) { return GetConfig(key, ""); };
  h.profileLevelName = [] { return TZRProfileManager::Get().GetCurrent().GetLevelName(); };
  h.setProfileLevelName = [](const TString& name) { TZRProfileManager::Get().GetCurrent().SetLevelName(name); };
  h.profileTutorialOn = [] { return TZRProfileManager::Get().GetCurrent().tutorialFlag == 1; };
  h.profileProgress = [] {
    SProfile& profile = TZRProfileManager::Get().GetCurrent();
    return SProgressBlockRef{profile.progress, &profile.progressLength};
  };
  h.saveProfiles = [] { TZRProfileManager::Get().Save(); };
  h.keepProgressAside = [](std::string* why) {
    const TString kept = TZRProfileManager::Get().KeepCopy(".old-progress", why);
    return kept.Length() ? GetDiskUserFiles().Where(kept) : kept;
  };
  h.tellPlayer = [](const TString& label, const TString& param) {
    TZRPlayerNotices::Get().Queue(label.CStr(), param);
  };
  h.startNextLevel = [] { StartNextLevel(); };
  h.quitLevelToMainMenu = [] { QuitLevelToMainMenu(); };
  h.showPauseWindow = [] { ShowPauseWindow(); };
}
