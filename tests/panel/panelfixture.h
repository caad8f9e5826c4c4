// A running level for the panel tests: tasks and scene objects made in place, rooms read from a
// memory file, and recorders for the effects, cursors, dialogs, tutorial notices and pause window.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tstringtable.h"
#include "game/play/level/playsprites.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/panel/panelservices.h"
#include "game/play/text/leveltext.h"
#include "tests/sprite/animfixture.h"

namespace paneltest {

// Runs an update every 10 ms for the given time.
template <class T>
void Step(T& panel, float seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 100.0f + 0.5f); ++i) panel.Update(0.01f);
}

class PanelFixture {
 public:
  PanelFixture() {
    SPlayHost& host = level.Host();
    host.now = [this] { return now; };
    host.getString = [this](const TString& label) {
      const auto it = strings.find(label.CStr());
      return it == strings.end() ? TString(TStringTable::kMissing) : TString(it->second.c_str());
    };
    BindGameImages(host);
    host.selectCursor = [this](int slot) { cursors.push_back(slot); };
    host.showPauseWindow = [this] { ++pauses; };
    host.profileLevelName = [this] { return TString(levelName.c_str()); };
    host.overlays.startDialog = [this](const TString& file, int, bool) { dialogs.push_back(file.CStr()); };
    host.overlays.notify = [this](int type, const TString&) { notices.push_back(type); };
    host.overlays.dialogOpen = [this] { return dialogOpen; };
    host.overlays.tutorialActive = [this] { return tutorialActive; };
    host.overlays.miniGameFade = [this] { return miniGameFade; };
    host.panelServices.playEffect = [this](const TString& name) {
      effects.push_back(name.CStr());
      return nextChannel;
    };
    host.panelServices.channelBusy = [this](int channel) { return busyChannels.count(channel) > 0; };
    level.RegisterGameStats();
    level.SetLevelStartTime(1000);
    level.SetRoomManager(&rooms);
  }

  int AddTask(const char* name, uint8_t type, uint8_t state, const char* argument = "") {
    STask task;
    task.name = name;
    task.type = type;
    task.state = state;
    task.argument = argument;
    task.label = TString(levelName.c_str()) + "_" + name;
    level.Logic().Tasks().push_back(task);
    return level.Logic().GetTaskCount() - 1;
  }
  int AddObject(const char* name, const char* room, int x, int y, int task, bool active = true) {
    SSceneObject object;
    object.name = name;
    object.location = room;
    object.placements[0].x = x;
    object.placements[0].y = y;
    object.active = active ? 1 : 0;
    object.spriteKind = kSpriteNone;
    if (task >= 0) object.mouseClick.push_back(SObjectAction{level.Logic().TaskAt(task).name, task});
    level.Objects().Objects().push_back(object);
    return static_cast<int>(level.Objects().Objects().size()) - 1;
  }
  // Two rooms, "hall" and its close-up "desk", with the hall current.
  void LoadRooms() {
    files.Add("levels/paneltest/level.cfg", std::string("hall\nlocations/none.png\n\n\n\n-\ndesk\nlocations/none.png\nhall\n\n\n-\n"));
    ASSERT_TRUE(rooms.LoadLevel("paneltest"));
    ASSERT_NE(rooms.FindRoom("hall"), nullptr);
    rooms.SwitchTo(rooms.FindRoomIndex("hall"), true);
  }

  TZRLevel level;
  TZRGameRoomManager rooms{level};
  animfixture::MemoryFiles files;
  uint32_t now = 100000;
  std::string levelName = "level1";
  std::map<std::string, std::string> strings;
  std::vector<std::string> effects;
  std::vector<int> cursors;
  std::vector<std::string> dialogs;
  std::vector<int> notices;
  std::set<int> busyChannels;
  int nextChannel = 3;
  int pauses = 0;
  bool dialogOpen = false;
  bool tutorialActive = false;
  float miniGameFade = 0.0f;
};

}  // namespace paneltest
