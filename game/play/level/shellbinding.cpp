// Connects the running level's host hooks to the game shell.
#include "game/play/level/shellbinding.h"

#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "game/play/overlays/tzrchannelsoundids.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/widgets/tzrgamecursors.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/play/level/playsprites.h"
#include "game/play/level/tzrlevel.h"

// The level writes its record into the profile's block through SProgressBlockRef.
static_assert(SProfile::kProgressSize == kProgressBlockSize,
              "the profile's progress block and the record differ in size");
// StoreProgress copies kProgressBlockSize bytes into this array, so a smaller one would be
// overrun. The check above compares only the two constants; this one measures the member itself
// and also fails if it becomes a pointer.
static_assert(sizeof(SProfile::progress) == kProgressBlockSize, "the profile keeps a whole progress block");

// Looks the platform and its table up at each call, so it can be used before either exists; the
// answer is then the missing-text mark.
TString GameString(const TString& label) {
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : TString(TStringTable::kMissing);
}

void BindLevelToShell(TZRLevel& level, std::shared_ptr<TZRScreenFlow> flow)
{
  SPlayHost& h = level.Host();
  h.now = [] { return TPlatform::GetTimer(); };
  h.isAppActive = [] {
    TPlatform* platform = TPlatform::GetInstance();
    // Without a platform the game counts as active.
    return !platform || platform->IsActive();
  };
  h.playEffect = [](const TString& name) { GetGameSound().PlayEffect(name); };
  h.playMusic = [](const TString& name, int loop) { GetGameSound().PlayMusic(name, loop != 0); };
  h.playAmbience = [](const TString& name, int loop) { GetGameSound().PlayAmbience(name, loop != 0); };
  h.stopMusic = [] { GetGameSound().StopMusic(); };
  h.stopAmbience = [] { GetGameSound().StopAmbience(); };
  h.readAheadSound = [](const TString& name) { GetGameSound().ReadAhead(name); };
  h.forgetReadAhead = [] { GetGameSound().ForgetReadAhead(); };
  // The helper is a local, so the two hooks below capture it by value; a reference would dangle
  // once this function returns. Its playEffect has to return the channel, which the plain
  // h.playEffect above drops.
  TZRChannelSoundIds ids;
  ids.playEffect = [](const TString& name) { return GetGameSound().PlayEffect(name); };
  ids.stopChannel = [](int channel) { GetGameSound().StopChannel(channel); };
  ids.channelStarts = [](int channel) { return GetGameSound().GetStartCount(channel); };
  h.playSound = [ids](const TString& name) { return ids.Play(name); };
  h.stopSound = [ids](TZRSoundId id) { ids.Stop(id); };
  SPanelServices& panel = h.panelServices;
  panel.playEffect = [](const TString& name) { return GetGameSound().PlayEffect(name); };
  panel.channelBusy = [](int channel) { return GetGameSound().IsBusy(channel); };
  panel.channelStarts = [](int channel) { return GetGameSound().GetStartCount(channel); };
  panel.drawSideBars = [] { DrawSideBars(); };
  BindGameImages(h);
  h.selectCursor = [](int slot) { TZRGameCursors::Get().Select(slot); };
  h.applyCursor = [] { TZRGameCursors::Get().Apply(); };
  h.getString = [](const TString& label) { return GameString(label); };
  // The profile hooks ask for the current profile at each call instead of capturing it, so they
  // follow a change of profile.
  h.profileLevelName = [] { return TZRProfileManager::Get().GetCurrent().GetLevelName(); };
  h.setProfileLevelName = [](const TString& name) { TZRProfileManager::Get().GetCurrent().SetLevelName(name); };
  h.tutorialFlag = [] { return int(TZRProfileManager::Get().GetCurrent().tutorialFlag); };
  // The flag is kept in one byte and saved at once, while setting the level name above only
  // changes the profile in memory.
  h.setTutorialFlag = [](int flag) {
    TZRProfileManager::Get().GetCurrent().tutorialFlag = uint8_t(flag);
    TZRProfileManager::Get().Save();
  };
  // Hands out pointers into the current profile itself, not a copy. StoreForAutoSave uses them
  // straight away; do not keep them across a change of profile.
  h.profileProgress = [] {
    SProfile& profile = TZRProfileManager::Get().GetCurrent();
    return SProgressBlockRef{profile.progress, &profile.progressLength};
  };
  h.saveProfiles = [] { TZRProfileManager::Get().Save(); };
  h.keepProgressAside = [](std::string* why) {
    const TString kept = TZRProfileManager::Get().KeepCopy(".old-progress", why);
    // An empty name means that no copy was made and is passed on as it is, since KeepUnrestorable
    // takes an empty answer as failure. Otherwise the name is turned into the place the player is
    // told.
    return kept.Length() ? GetDiskUserFiles().Where(kept) : kept;
  };
  h.tellPlayer = [](const TString& label, const TString& param) {
    TZRPlayerNotices::Get().Queue(label.CStr(), param);
  };
  h.sceneWaitsForIntro = true;
  // The hooks set from here on each hold a shared reference, so the flow lives at least as long as
  // they do.
  if (!flow) return;
  h.startNextLevel = [flow] { flow->StartNextLevel(); };
  h.quitLevelToMainMenu = [flow] { flow->QuitLevelToMainMenu(); };
  h.showPauseWindow = [flow] { flow->ShowPauseWindow(); };
}
