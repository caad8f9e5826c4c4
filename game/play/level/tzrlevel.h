// TZRLevel: the running level, one object for the whole run, owned by the play: statistics, click
// intervals, the step-wise loader, the parts rebuilt for every level, the pointers to the play's
// rooms and inventory, and the one host through which all of them reach the game.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "game/play/level/playhost.h"
#include "game/play/level/tzrlevellogic.h"
#include "game/play/level/tzrsceneobjects.h"

class TAnimatedTexture;
class TTexture;
class TZRGameInventory;
class TZRGameRoomManager;
class TZRTutorial;
class TZRDialog;
class TZRMiniGameManager;

struct SStatEntry {
  TString name;
  TString value;
  TString defaultValue;
};

class TZRLevel {
 public:
  static constexpr int kLoadedStep = 18;

  TZRLevel();
  ~TZRLevel();
  TZRLevel(const TZRLevel&) = delete;
  TZRLevel& operator=(const TZRLevel&) = delete;

  // Statistics (they act only on registered entries).
  void RegisterStat(const TString& name, const TString& defaultValue);
  // The ten statistics the game reports, each with its default (the play's level registers them).
  void RegisterGameStats();
  void AddStat(const TString& name, int amount);
  void SetStat(const TString& name, const TString& value);
  TString GetStat(const TString& name) const;
  const std::vector<SStatEntry>& Stats() const { return stats_; }

  bool LoadStep();
  void Reset();
  int GetLoaderStep() const { return loaderStep_; }
  bool IsLoaded() const { return loaderStep_ == kLoadedStep; }

  // Click bookkeeping of an evaluated click at now.
  void RecordClick(uint32_t now);
  uint32_t ClickIntervalTotal() const { return clickIntervalTotal_; }
  int ClickIntervalCount() const { return clickIntervalCount_; }
  void SetLevelStartTime(uint32_t ms) { levelStartTime_ = ms; }
  uint32_t LevelStartTime() const { return levelStartTime_; }
  // Once the level is completed nothing more is stored into the profile.
  bool IsCompleted() const { return completed_; }
  void MarkCompleted() { completed_ = true; }
  // A saved block that could not be restored and not be kept aside either: nothing is stored over
  // it until it is kept.
  void HoldSavedProgress(bool hold) { holdSaved_ = hold; }
  bool IsSavedProgressHeld() const { return holdSaved_; }
  bool MayStoreProgress() const { return !completed_ && !holdSaved_; }

  uint32_t Now() const;
  std::shared_ptr<TTexture> LoadTexture(const TString& name);
  std::shared_ptr<TAnimatedTexture> LoadAnimation(const TString& name);

  SPlayHost& Host() { return host_; }
  TZRLevelLogic& Logic() { return logic_; }
  TZRSceneObjects& Objects() { return objects_; }
  TZRGameInventory* Inventory() const { return inventory_; }
  TZRGameRoomManager* Rooms() const { return rooms_; }
  void SetInventory(TZRGameInventory* inventory) { inventory_ = inventory; }
  void SetRoomManager(TZRGameRoomManager* rooms) { rooms_ = rooms; }

  // The overlays, owned here once the game makes them (the hooks in Host().overlays reach them).
  std::shared_ptr<TZRTutorial> tutorial;
  std::shared_ptr<TZRDialog> dialog;
  std::shared_ptr<TZRMiniGameManager> miniGames;

  // Overlay and panel queries used all over the play.
  bool DialogOpen() const;
  bool MiniGameShown() const;
  // A mini-game is shown and it is not the one played on the panel itself (the telephone).
  bool MiniGameCoversPanel() const;
  bool TutorialActive() const;
  int PanelState() const;
  void Notify(int type, const TString& name = TString());
  TString LevelName() const;

 private:
  void RunStep(int step);

  int loaderStep_ = 0;
  std::vector<SStatEntry> stats_;
  uint32_t levelStartTime_ = 0;
  uint32_t clickIntervalTotal_ = 0;
  int lastClickTime_ = -1;
  int clickIntervalCount_ = 0;
  bool completed_ = false;
  bool holdSaved_ = false;
  SPlayHost host_;
  TZRGameInventory* inventory_ = nullptr;
  TZRLevelLogic logic_;
  TZRSceneObjects objects_;
  TZRGameRoomManager* rooms_ = nullptr;
};
