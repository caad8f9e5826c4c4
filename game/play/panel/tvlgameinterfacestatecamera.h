// TVL_GameInterfaceStateCamera and TVL_GameInterfaceStateBugs: the game's photo and bug-finding
// modes: a film of eight frames, four on show, filled with pictures of the places the armed tasks
// name, that advances when the four visible frames are done. A frame is the framework camera's
// photo mark, given, faded in and done by the same steps.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "game/play/panel/tzrgameinterfacestate.h"

class TVL_GameInterfaceStateCamera : public TZRGameInterfaceStateCamera {
 public:
  static constexpr int kFrames = 8;
  static constexpr int kShownFrames = 4;
  // From one frame down the film to the next.
  static constexpr float kFramePitch = 110.0f;
  // An advance scrolls the four frames on show away.
  static constexpr float kAdvanceLength = kShownFrames * kFramePitch;
  static constexpr float kScrollRate = 200.0f;
  // How long a frame that has just been done (photographed, or its bug found) is shown before the
  // level may change the mode.
  static constexpr uint32_t kFindConfirmMs = 2000;

  static std::shared_ptr<TVL_GameInterfaceStateCamera> Create(TZRLevel& level);
  explicit TVL_GameInterfaceStateCamera(TZRLevel& level) : TZRGameInterfaceStateCamera(level) {}

  void Draw(float alpha) override;
  void Init() override;
  void Update(float dt) override;
  void Reset() override;
  void Release() override;
  void RenderSnapshot() override;
  bool IsConfirmingFind() const override;
  void DrawPart1(float alpha) override;
  void DrawPart2(float alpha) override;

  // Every pixel of the target snapshot becomes an opaque grey of its brightness.
  void MakeGreyscale();
  void StartFilmAdvance();
  void AdvanceFilm();

  const SPhotoMark& Frame(int i) const { return film_[i]; }
  float FilmScroll() const { return filmScroll_; }
  float AdvanceLength() const { return advanceLength_; }
  bool RestoreDone() const { return restoreDone_; }

 protected:
  // The differences of the bugs film.
  virtual bool IsRestoreTask(const struct STask& task) const;
  virtual EMarkState RestoredFrameState() const { return kMarkDone; }
  virtual bool WantsFrames(const struct STask& task) const;
  virtual void DrawFramePicture(const SPhotoMark& frame, float y, float alpha);
  // The frame's place in the snapshot, enlarged into the frame's window.
  void DrawFrameSnapshot(const SPhotoMark& frame, float y, const TTextureRef& snapshot, float alpha);
  void EmptyFilm();
  // The one-time pass that gives objects already dealt with in an earlier game their frames back.
  void RunRestorePass();
  // Update's steps.
  // Frames for the objects of the tasks that want them; true when a frame was new.
  bool GiveFramesToTasks();
  // Marks the frames the restore pass gave back; which ones they were.
  std::array<bool, kFrames> MarkRestoredFrames();
  void StepFrames(float dt, const std::array<bool, kFrames>& restored);
  void ScrollFilm(float dt);
  // The film's y for frame k, kept on even pixels.
  float FrameY(int k) const;

  SPhotoMark film_[kFrames];
  TTextureRef filmImage_;
  TTextureRef upperCover_;
  TTextureRef lowerCover_;
  TTextureRef checkMark_;
  float filmScroll_ = 0.0f;
  float advanceLength_ = 0.0f;
  bool restoreDone_ = false;
  std::vector<int> restoreList_;
  // The objects the restore pass woke, put back to sleep once the frames are marked.
  std::vector<int> restoredObjects_;
  bool confirming_ = false;
  uint32_t confirmStart_ = 0;
};

class TVL_GameInterfaceStateBugs : public TVL_GameInterfaceStateCamera {
 public:
  static std::shared_ptr<TVL_GameInterfaceStateBugs> Create(TZRLevel& level);
  explicit TVL_GameInterfaceStateBugs(TZRLevel& level) : TVL_GameInterfaceStateCamera(level) {}

  void Init() override;
  bool OnMouseMove(const TPlatformEvent&) override { return false; }
  void Release() override;
  void RenderSnapshot() override { TZRGameInterfaceStateCamera::RenderSnapshot(); }

 protected:
  bool IsRestoreTask(const struct STask& task) const override;
  EMarkState RestoredFrameState() const override { return kMarkWaiting; }
  bool WantsFrames(const struct STask& task) const override;
  void DrawFramePicture(const SPhotoMark& frame, float y, float alpha) override;

 private:
  TTextureRef bugIcon_;
};
