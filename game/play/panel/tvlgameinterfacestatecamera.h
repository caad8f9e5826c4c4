// TVL_GameInterfaceStateCamera and TVL_GameInterfaceStateBugs: the game's photo and bug-finding
// modes: a film of eight frames, four on show, filled with pictures of the places the armed tasks
// name, that advances when the four visible frames are done.
#pragma once

#include <memory>
#include <vector>

#include "game/play/panel/tzrgameinterfacestate.h"

// A frame's life: empty, appearing (fading in), waiting for its photo or bug (frames on show only), done.
enum EFilmFrameState : int { kFrameEmpty = 0, kFrameAppearing = 1, kFrameWaiting = 2, kFrameDone = 3 };

struct SFilmFrame {
  EFilmFrameState state = kFrameEmpty;
  float alpha = 0.0f;
  int object = -1;
  int x = 0;
  int y = 0;
};

class TVL_GameInterfaceStateCamera : public TZRGameInterfaceStateCamera {
 public:
  static constexpr int kFrames = 8;
  static constexpr int kShownFrames = 4;
  static constexpr float kAdvanceLength = 440.0f;
  static constexpr float kScrollRate = 200.0f;
  static constexpr float kFrameFadeRate = 3.0f;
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

  const SFilmFrame& Frame(int i) const { return film_[i]; }
  float FilmScroll() const { return filmScroll_; }
  float AdvanceLength() const { return advanceLength_; }
  bool RestoreDone() const { return restoreDone_; }

 protected:
  // The differences of the bugs film.
  virtual bool IsRestoreTask(const struct STask& task) const;
  virtual EFilmFrameState RestoredFrameState() const { return kFrameDone; }
  virtual bool WantsFrames(const struct STask& task) const;
  virtual void DrawFramePicture(const SFilmFrame& frame, float y, float alpha);
  void EmptyFilm();
  // The one-time pass that gives objects already dealt with in an earlier game their frames back.
  void RunRestorePass();
  void AssignFrame(int object);
  // The film's y for frame k, kept on even pixels.
  float FrameY(int k) const;

  SFilmFrame film_[kFrames];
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
  bool frameAssigned_ = false;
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
  EFilmFrameState RestoredFrameState() const override { return kFrameWaiting; }
  bool WantsFrames(const struct STask& task) const override;
  void DrawFramePicture(const SFilmFrame& frame, float y, float alpha) override;

 private:
  TTextureRef bugIcon_;
};
