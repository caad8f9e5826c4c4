// Test helpers for the play: level files and a recording host for the running level.
#include "playfixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unistd.h>

#include "core/base/tstringtable.h"

namespace play_test {

TPlayFiles::TPlayFiles()
{
  folder_ = std::filesystem::temp_directory_path() /
            ("play_test_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(folder_);
}

TPlayFiles::~TPlayFiles()
{
  for (const std::string& name : names_) RemoveAssetPath(TString(name.c_str()).ToLower());
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void TPlayFiles::AddDisk(const std::string& name, const std::string& text)
{
  const std::filesystem::path path = folder_ / ("f" + std::to_string(counter_++));
  std::ofstream(path, std::ios::binary) << text;
  TString key(name.c_str());
  key.ToLower();
  SetAssetPath(key, TString(path.string().c_str()));
  names_.push_back(name);
}

void TPlayFiles::AddMemory(const std::string& name, const std::string& text)
{
  blocks_.push_back(std::make_unique<std::string>(text));
  RegisterMemoryFile(TString(name.c_str()), blocks_.back()->data(), static_cast<uint32_t>(text.size()));
  names_.push_back(name);
}

TFile* TPlayFiles::OpenDisk(const std::string& text)
{
  const std::string name = "play_test_disk_" + std::to_string(counter_) + ".txt";
  AddDisk(name, text);
  return FileOpen(name.c_str(), kFileReadText);
}

TFile* TPlayFiles::OpenMemory(const std::string& text)
{
  const std::string name = "play_test_mem_" + std::to_string(counter_++) + ".txt";
  AddMemory(name, text);
  return FileOpen(name.c_str(), kFileReadText);
}

}  // namespace play_test

namespace play_test {

bool TBoxInventory::HitItem(const SInvObject& item, int x, int y) const
{
  const float cx = kItemX + kSlotWidth * item.position;
  const float cy = kItemY;
  return std::abs(cx - float(x)) < 40 && std::abs(cy - float(y)) < 40;
}

TPlayRig::TPlayRig(const std::string& name) : levelName(name)
{
  SPlayHost& h = level.Host();
  auto record = [this](std::string text) { events.push_back(std::move(text)); };
  h.now = [this] { return now; };
  h.isAppActive = [] { return true; };
  h.playEffect = [record](const TString& n) { record("effect:" + std::string(n.CStr())); };
  h.playMusic = [record](const TString& n, int) { record("music:" + std::string(n.CStr())); };
  h.playAmbience = [record](const TString& n, int) { record("ambience:" + std::string(n.CStr())); };
  h.stopMusic = [record] { record("stopmusic"); };
  h.stopAmbience = [record] { record("stopambience"); };
  h.readAheadSound = [record](const TString& n) { record("readahead:" + std::string(n.CStr())); };
  h.forgetReadAhead = [record] { record("forgetreadahead"); };
  h.makeSprite = [](int, const TString&) { return std::shared_ptr<TSprite>(); };
  h.loadTexture = [](const TString&) { return std::shared_ptr<TTexture>(); };
  h.selectCursor = [record](int slot) { record("cursor:" + std::to_string(slot)); };
  h.getString = [this](const TString& label) {
    auto it = strings.find(label.CStr());
    return TString(it == strings.end() ? TStringTable::kMissing : it->second.c_str());
  };
  h.profileLevelName = [this] { return TString(levelName.c_str()); };
  h.setProfileLevelName = [this, record](const TString& n) {
    levelName = n.CStr();
    record("profilelevel:" + levelName);
  };
  h.tutorialFlag = [this] { return tutorialOn ? 1 : 0; };
  h.profileProgress = [this] { return SProgressBlockRef{block, &used}; };
  h.saveProfiles = [record] { record("save"); };
  h.keepProgressAside = [this, record](std::string* why) {
    record("keep:" + std::to_string(used));
    if (keepAsideAt.empty() && why) *why = "No space left on device";
    return TString(keepAsideAt.c_str());
  };
  h.tellPlayer = [record](const TString& label, const TString& param) {
    record("tell:" + std::string(label.CStr()) + "=" + param.CStr());
  };
  h.startNextLevel = [record] { record("nextlevel"); };
  h.quitLevelToMainMenu = [record] { record("mainmenu"); };
  h.showPauseWindow = [record] { record("pause"); };
  h.panel.selectState = [this, record](int i) {
    panelState = i;
    record("state:" + std::to_string(i));
  };
  h.panel.stateIndex = [this] { return panelState; };
  h.panel.caseOpen = [this] { return caseOpen; };
  h.panel.setCaseOpen = [this](bool on) { caseOpen = on; };
  h.panel.caseShown = [this] { return caseShown; };
  h.panel.setCaseShown = [this](bool on) { caseShown = on; };
  h.panel.taskListHasEntries = [this] { return hasEntries; };
  h.panel.taskMark = [this](int k) { return marks.count(k) ? marks[k] : 0; };
  h.panel.setTaskMark = [this](int k, int m) { marks[k] = m; };
  h.overlays.dialogOpen = [this] { return dialogOpen; };
  h.overlays.startDialog = [this, record](const TString& f, int first, bool instant) {
    dialogFile = f.CStr();
    record("dialog:" + dialogFile + "@" + std::to_string(first) + (instant ? "!" : ""));
  };
  h.overlays.preloadDialog = [record](const TString& f) { record(std::string("preload:") + f.CStr()); };
  h.overlays.dialogFile = [this] { return TString(dialogFile.c_str()); };
  h.overlays.tutorialActive = [this] { return tutorialActive; };
  h.overlays.loadTutorial = [this, record](const TString& f) {
    tutorialFile = f.CStr();
    record("tutorial:" + tutorialFile);
  };
  h.overlays.tutorialFile = [this] { return TString(tutorialFile.c_str()); };
  h.overlays.miniGameFade = [this] { return miniGameFade; };
  h.overlays.activateMiniGame = [this, record](const TString& text, bool instant) {
    activation = text.CStr();
    record("minigame:" + activation + (instant ? "!" : ""));
  };
  h.overlays.miniGameActivation = [this] { return TString(activation.c_str()); };
  h.overlays.notify = [record](int type, const TString& name) {
    record("notify:" + std::to_string(type) + (name.Length() ? ":" + std::string(name.CStr()) : ""));
  };
  level.SetRoomManager(&rooms);
  level.SetInventory(&inventory);
  level.RegisterGameStats();
  rooms.SetMissClickPenalty(4, 1000, 5000);
}

TPlayRig::~TPlayRig()
{
  level.Reset();
  level.SetRoomManager(nullptr);
  level.SetInventory(nullptr);
}

void TPlayRig::WriteLevel(const std::string& levelText, const std::string& objects, const std::string& logic)
{
  const std::string folder = "levels/" + levelName + "/";
  files.AddDisk(folder + "level.cfg", levelText);
  files.AddDisk(folder + "objects.cfg", objects);
  files.AddDisk(folder + "logic.cfg", logic);
}

int TPlayRig::Load()
{
  int calls = 1;
  while (!level.LoadStep() && calls < 100) ++calls;
  return calls;
}

void TPlayRig::Frame(uint32_t ms)
{
  now += ms;
  const float step = std::min(0.1f, float(ms) / 1000.0f);
  rooms.Update(step);
  level.Objects().Update(step);
  inventory.SetOpen(caseOpen);
  inventory.Update(step);
  inventory.Draw();
}

void TPlayRig::Frames(uint32_t totalMs, uint32_t stepMs)
{
  for (uint32_t t = 0; t < totalMs; t += stepMs) Frame(stepMs);
}

std::vector<std::string> TPlayRig::TakeEvents()
{
  std::vector<std::string> taken;
  taken.swap(events);
  return taken;
}

bool TPlayRig::Saw(const std::string& event) const
{
  for (const std::string& e : events)
    if (e == event) return true;
  return false;
}

int TPlayRig::TaskState(const std::string& name)
{
  const int k = level.Logic().FindTask(name.c_str());
  return k < 0 ? -1 : level.Logic().TaskAt(k).state;
}

}  // namespace play_test
