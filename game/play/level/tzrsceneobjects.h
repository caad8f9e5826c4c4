// TZRSceneObjects: the clickable objects of the running level's rooms, read from "objects.cfg",
// with their hit test, drawing inside a room's pan and zoom, the found flourish and the task links.
#pragma once

#include <memory>
#include <vector>

#include "core/base/tstring.h"

class TSprite;
class TClock;
class TZRLevel;
class TLevelTextFile;

struct SObjectAction {
  TString taskName;
  int taskIndex = -1;
};

struct SObjectPlacement {
  int x = -1000;
  int y = -1000;
  float angle = 0.0f;
};

enum ESpriteKind : uint8_t {
  kSpriteOther = 0,   // an extension we do not load: no sprite
  kSpriteAnimation = 1,
  kSpriteEffect = 2,
  kSpriteImage = 3,
  kSpriteNone = 4,    // no sprite file
  kSpriteItem = 5,    // an inventory item's picture: its animation playing, else its image
};

struct SSceneObject {
  static constexpr int kPlacements = 5;

  TString name;
  TString spriteFile;
  TString location;
  std::shared_ptr<TSprite> sprite;
  SObjectPlacement placements[kPlacements];
  uint8_t placementIndex = 0;
  uint8_t spriteKind = kSpriteOther;
  uint8_t visible = 1;
  uint8_t active = 1;
  float scale = 1.0f;
  float alpha = 1.0f;
  std::shared_ptr<TSprite> placeMarker;
  TString animationName;
  float foundFade = 0.0f;
  std::vector<SObjectAction> mouseClick;
  std::vector<SObjectAction> animEnd;
  uint8_t hideByClick = 1;
  uint8_t silhouetteMode = 0;
  int line = 0;  // the record's first line in "objects.cfg", for messages

  const SObjectPlacement& Placement() const { return placements[placementIndex % kPlacements]; }
  // Chooses the sprite kind from the file name's extension and drops the old sprite; the reader makes
  // the new one. An extension of no kind is reported to source.
  void LoadSprite(TLevelTextFile* source = nullptr);
  void PlayAnimation(const TString& animation);
  bool HitTestPlacement(int x, int y) const;
  // For an animated sprite: its current frame and frame count (0, 0 otherwise).
  int CurrentFrame() const;
  int FrameCount() const;
  bool AnimationAtLastFrame() const;
};

class TZRGameRoom;

class TZRSceneObjects {
 public:
  // How often an effect's animation steps, in milliseconds. Not the drifting effects' 30 ms: the play
  // field draws every frame, and the display keeps a tile drawn again only once one more frame has
  // drawn it the same, so an effect that changes every other frame has its tiles drawn every frame.
  static constexpr int kEffectTaskDelayMs = 15;

  explicit TZRSceneObjects(TZRLevel& level) : level_(level) {}
  ~TZRSceneObjects();

  void Load(const TString& levelName);
  // Reads records from an open file (Load's body; the fuzz target drives it directly).
  void LoadFrom(TLevelTextFile& file);
  void Clear();

  SSceneObject* HitTest(int x, int y, const TString& room);
  void Update(float step);
  void Draw(const TString& room, float opacity);
  void DrawDoor(float opacity);
  void StartPlaceEffects(TClock* clock);
  // Puts every effect task back on the platform timer: the clock given to StartPlaceEffects
  // belongs to the play-field window and dies with it.
  void DetachClock();

  void SetVisible(const TString& name, bool visible);
  void AddClickAction(const TString& object, const TString& task, int taskIndex);
  void ReactivateForTask(int task);
  bool IsLinkedToTask(int object, int task) const;
  int CountActiveForTask(int task, const TString& room) const;
  // CountActiveForTask in every room for tasks 0 .. taskCount - 1 at once, into `counts`: one walk of
  // the objects for the level's logic, which asks it of every armed task each tick.
  void CountActiveForAllTasks(int taskCount, std::vector<int>& counts) const;
  // (-5000, -5000) when no object has the name.
  void GetObjectPosition(const TString& name, int& x, int& y) const;
  SSceneObject* Find(const TString& name);
  const SSceneObject* Find(const TString& name) const;
  // The file the objects were read from.
  const TString& FileName() const { return fileName_; }
  // Placements are kept within this distance of the play field's origin: a file's wilder numbers
  // would overflow where the drawing shifts them.
  static constexpr int kPlacementLimit = 100000;

  std::vector<SSceneObject>& Objects() { return objects_; }
  const std::vector<SSceneObject>& Objects() const { return objects_; }
  bool IsBlocked() const { return blocked_; }

  // Whether the object glints as a place worth a closer look: it opens a place by an armed task,
  // and that place still holds something to do (an active object whose task is not done, other
  // than a way out).
  bool WantsPlaceMarker(const SSceneObject& object) const;
  bool PlaceHoldsMore(const TString& place) const;

 private:
  void DrawObject(size_t index, float fade, const TString& room, const TZRGameRoom* owner, float opacity);

  TZRLevel& level_;
  bool blocked_ = false;
  SSceneObject* door_ = nullptr;
  std::vector<SSceneObject> objects_;
  TString fileName_;
};
