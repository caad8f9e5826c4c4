// TZRGameRoomManager: the rooms of the running level, the current room, animated switches (zoom,
// then cross-fade), click and pointer routing, the wrong-click block and the hint search.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "game/play/playconstants.h"

class TZRGameRoom;
class TZRLevel;
class TLevelTextFile;

class TZRGameRoomManager {
 public:
  enum EMode : uint8_t { kNormal = 0, kZoomOut = 1, kCrossFade = 2, kBlocked = 3 };
  static constexpr uint32_t kZoomMs = 1000;
  static constexpr uint32_t kCrossFadeMs = 700;

  explicit TZRGameRoomManager(TZRLevel& level) : level_(level) {}
  virtual ~TZRGameRoomManager();

  // False (with one log line) when the level has no rooms.
  bool LoadLevel(const TString& levelName);
  void LoadFrom(TLevelTextFile& file);
  void SwitchTo(int index, bool immediate);
  void SwitchToRoomByName(const TString& name, bool immediate);
  virtual void SetMode(int mode);
  bool Update(float step);
  void Draw();
  bool OnMouseDown(int x, int y);
  virtual bool OnMouseMove(int x, int y);
  void SetMissClickPenalty(int limit, uint32_t windowMs, uint32_t blockMs);
  TZRGameRoom* GetCurrentRoom() const;
  TZRGameRoom* FindRoom(const TString& name) const;
  int FindRoomIndex(const TString& name) const;
  bool UseHint();
  void ReactivateTaskObjects(int task);
  // (links from active objects in all rooms, in the current room).
  std::pair<int, int> CountTaskObjects(int task) const;
  // The first of those alone.
  int CountAllTaskObjects(int task) const;
  void PlayObjectAnimation(const TString& argument);
  void Clear();

  const TString& LevelName() const { return levelName_; }
  int Mode() const { return mode_; }
  int CurrentIndex() const { return current_; }
  int TargetIndex() const { return target_; }
  int WrongClicks() const { return wrongClicks_; }
  std::vector<std::shared_ptr<TZRGameRoom>>& Rooms() { return rooms_; }
  const std::vector<std::shared_ptr<TZRGameRoom>>& Rooms() const { return rooms_; }
  TZRGameRoom* RoomAt(int index) const;

 private:
  bool OverlaysHoldPlayField() const;
  void CheckBackRooms(const TString& fileName);

  TZRLevel& level_;
  TString levelName_;
  int pointerX_ = 0, pointerY_ = 0;
  uint8_t mode_ = kNormal;
  int current_ = -1;
  int target_ = -1;
  uint32_t phaseTime_ = 0;
  std::vector<std::shared_ptr<TZRGameRoom>> rooms_;
  bool penaltyOn_ = false;
  int penaltyLimit_ = 0;
  int wrongClicks_ = 0;
  uint32_t penaltyWindow_ = 0;
  uint32_t lastWrongClick_ = 0;
  uint32_t blockTime_ = 0;
  uint32_t zoomStart_ = 0;
  int zoomDirX_ = 0, zoomDirY_ = 0;
};
