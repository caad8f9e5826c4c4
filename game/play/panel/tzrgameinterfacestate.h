// TZRGameInterfaceState: one mode of the interface panel (task list, camera, telephone, bugs), and
// TZRGameInterfaceStateCamera, the framework's photo mode with its room and target snapshots and
// the marks on the places to photograph, whose steps the game's camera and bugs films share.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/base/tplatformevent.h"
#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/render/ttexture.h"
#include "game/gameconstants.h"

class TZRLevel;
class TZRGameRoom;

class TZRGameInterfaceState {
 public:
  explicit TZRGameInterfaceState(TZRLevel& level) : level_(level) {}
  virtual ~TZRGameInterfaceState() = default;
  TZRGameInterfaceState(const TZRGameInterfaceState&) = delete;
  TZRGameInterfaceState& operator=(const TZRGameInterfaceState&) = delete;

  virtual void Draw(float alpha) = 0;
  virtual void Init() = 0;
  virtual void Update(float dt) = 0;
  virtual void SetMousePos(int x, int y) {
    mouseX_ = x;
    mouseY_ = y;
  }
  virtual bool OnMouseDown(const TPlatformEvent&) { return false; }
  virtual bool OnMouseMove(const TPlatformEvent&) { return false; }
  virtual void Reset() {}
  virtual void Release() {}
  virtual int HasEntries() { return 0; }
  // Whether the mode is still showing the player that a find was made (a film frame just done);
  // the level holds a change of mode meanwhile.
  virtual bool IsConfirmingFind() const { return false; }

  int MouseX() const { return mouseX_; }
  int MouseY() const { return mouseY_; }

 protected:
  TZRLevel& level_;
  int mouseX_ = 0;
  int mouseY_ = 0;
};

using TZRGameInterfaceStateRef = std::shared_ptr<TZRGameInterfaceState>;

class TZRGameInterfaceStateCamera : public TZRGameInterfaceState {
 public:
  static constexpr int kMarks = 4;
  static constexpr int kSnapshotSize = 1024;
  static constexpr int kRoomWidth = kLogicalWidth;
  static constexpr int kRoomHeight = kLogicalHeight;
  static constexpr float kMarkFadeRate = 3.0f;

  // A mark's life: free; appearing (fading in); waiting for its object to be photographed or found;
  // done. Here a done mark fades out and is free again; the game's film keeps it, ticked.
  enum EMarkState : uint8_t { kMarkFree = 0, kMarkAppearing = 1, kMarkWaiting = 2, kMarkDone = 3 };
  struct SPhotoMark {
    EMarkState state = kMarkFree;
    float alpha = 0.0f;
    int object = -1;
    int x = 0;
    int y = 0;
  };

  static std::shared_ptr<TZRGameInterfaceStateCamera> Create(TZRLevel& level);
  explicit TZRGameInterfaceStateCamera(TZRLevel& level) : TZRGameInterfaceState(level) {}

  void Draw(float alpha) override;
  void Init() override;
  void Update(float dt) override;
  bool OnMouseMove(const TPlatformEvent& event) override;
  void Release() override;

  // The current room drawn at full alpha into the room snapshot's upper-left 1024 x 768 pixels.
  void RenderRoomSnapshot();
  // The room named by the target room, likewise into the target snapshot.
  virtual void RenderSnapshot();
  virtual void DrawPart1(float alpha);
  virtual void DrawPart2(float alpha);

  // A texel rectangle of the texture stretched over the destination, inside the caller's 2-D block.
  static void DrawTextureRegion(int x, int y, int width, int height, const TRect& source, const TTextureRef& texture,
                                float alpha);

  const SPhotoMark& Mark(int i) const { return marks_[i]; }
  const TString& TargetRoom() const { return targetRoom_; }
  bool SnapshotRetry() const { return snapshotRetry_; }
  const TTextureRef& RoomSnapshot() const { return roomSnapshot_; }
  const TTextureRef& TargetSnapshot() const { return targetSnapshot_; }

 protected:
  void CreateSnapshots();
  // Renders the room into the snapshot; false (retry set) when no render target could be begun.
  bool RenderInto(TZRGameRoom* room, const TTextureRef& snapshot);
  void RetrySnapshotsIfNeeded();

  // The steps of marking the places to photograph, shared with the game's films.
  // Gives each active object of the task a mark (none for a task below 0); true when one was new.
  bool MarkTaskTargets(std::span<SPhotoMark> marks, int task);
  // Gives the object the lowest free mark unless a mark already shows it; the mark takes the
  // object's place and the target room becomes the object's room. True when it got one.
  bool AssignMark(std::span<SPhotoMark> marks, int object);
  // Fades an appearing mark in; true once it is wholly in.
  static bool FadeInMark(SPhotoMark& mark, float dt);
  // Whether the mark's object is no longer there to photograph (or find).
  bool MarkObjectGone(const SPhotoMark& mark) const;
  // Forgets the target room once no mark is in use.
  void ForgetTargetRoomWhenFree(std::span<const SPhotoMark> marks);

  SPhotoMark marks_[kMarks];
  TTextureRef roomSnapshot_;
  TTextureRef targetSnapshot_;
  TTextureRef viewfinderFrame_;
  TTextureRef thumbnailFrame_;
  TString targetRoom_;
  bool snapshotRetry_ = false;
};
