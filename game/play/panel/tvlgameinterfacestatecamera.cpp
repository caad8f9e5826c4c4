// The game's camera and bugs films: frames given to the places armed tasks name, grey pictures
// that turn to colour once photographed, bug icons once found, and the film's advance.
#include "game/play/panel/tvlgameinterfacestatecamera.h"

#include <algorithm>
#include <cmath>

#include "core/render/trenderer.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/playconstants.h"

namespace {

// The film runs down the panel's middle: the frames' pictures and the bug icons are placed from its
// centre line.
constexpr int kFilmCentreX = 934;
constexpr float kFilmScale = 1.05f, kFirstFrameY = 160.0f;
// A frame's window, and how far around the frame's place the snapshot shows in it.
constexpr int kPictureWidth = 110, kPictureHeight = 90;
constexpr int kPictureReachX = 34, kPictureReachY = 28;
// The tick on a done photo: its x, and how far below the frame's centre line.
constexpr float kCheckMarkX = 977.0f, kCheckMarkDrop = 33.0f;
// The covers over the film's ends.
constexpr unsigned kLowerCoverTop = 548;

// An image drawn with its top-left corner at the panel's left edge and the given top.
void DrawAtPanelEdge(const TTextureRef& image, unsigned top) {
  if (!image) return;
  image->DrawAt(static_cast<float>(unsigned(kPlayFieldWidth) + static_cast<unsigned>(image->GetWidth()) / 2u),
                static_cast<float>(top + static_cast<unsigned>(image->GetHeight()) / 2u), 1.0f, 1.0f, 0.0f, 0);
}

}  // namespace

std::shared_ptr<TVL_GameInterfaceStateCamera> TVL_GameInterfaceStateCamera::Create(TZRLevel& level) {
  return std::make_shared<TVL_GameInterfaceStateCamera>(level);
}

void TVL_GameInterfaceStateCamera::EmptyFilm() {
  for (SPhotoMark& frame : film_) frame = SPhotoMark{};
  filmScroll_ = 0.0f;
  advanceLength_ = 0.0f;
}

void TVL_GameInterfaceStateCamera::Init() {
  EmptyFilm();
  CreateSnapshots();
  filmImage_ = level_.LoadTexture("assets/interface/film");
  upperCover_ = level_.LoadTexture("assets/interface/Back_00");
  lowerCover_ = level_.LoadTexture("assets/interface/Back_01");
  checkMark_ = level_.LoadTexture("assets/interface/photo_mark");
  restoreDone_ = false;
  restoreList_.clear();
  restoredObjects_.clear();
  confirming_ = false;
}

void TVL_GameInterfaceStateCamera::Reset() {
  for (SPhotoMark& frame : film_) frame = SPhotoMark{};
  confirming_ = false;
}

bool TVL_GameInterfaceStateCamera::IsConfirmingFind() const {
  return confirming_ && level_.Now() - confirmStart_ < kFindConfirmMs;
}

void TVL_GameInterfaceStateCamera::Release() {
  restoreList_.clear();
  restoredObjects_.clear();
  filmImage_.reset();
  upperCover_.reset();
  lowerCover_.reset();
  checkMark_.reset();
  TZRGameInterfaceStateCamera::Release();
}

void TVL_GameInterfaceStateCamera::RenderSnapshot() {
  TZRGameInterfaceStateCamera::RenderSnapshot();
  MakeGreyscale();
}

void TVL_GameInterfaceStateCamera::MakeGreyscale() {
  if (!targetSnapshot_) return;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!targetSnapshot_->Lock(&pixels, &pitch) || !pixels) return;
  int width = 0, height = 0;
  targetSnapshot_->GetSurfaceSize(&width, &height);
  width = std::min(width, pitch);
  for (int y = 0; y < height; ++y) {
    uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const uint32_t r = (p >> 16) & 0xFFu, g = (p >> 8) & 0xFFu, b = p & 0xFFu;
      const uint32_t grey = (59u * g + 30u * r + 11u * b) / 100u;
      row[x] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
    }
  }
  targetSnapshot_->Unlock();
}

void TVL_GameInterfaceStateCamera::StartFilmAdvance() {
  if (advanceLength_ == 0.0f) {
    filmScroll_ = 0.0f;
    advanceLength_ = kAdvanceLength;
  }
}

void TVL_GameInterfaceStateCamera::AdvanceFilm() {
  for (int i = 0; i < kShownFrames; ++i)
    if (film_[i].state != kMarkDone) return;
  for (int i = 0; i < kShownFrames; ++i) {
    film_[i] = film_[i + kShownFrames];
    if (film_[i].state == kMarkAppearing) film_[i].state = kMarkWaiting;
    film_[i + kShownFrames] = SPhotoMark{};
  }
}

// Only a photo task's objects can have been photographed in an earlier game; waking the objects of
// any other task would mark its finds as photos.
bool TVL_GameInterfaceStateCamera::IsRestoreTask(const STask& task) const {
  return task.state == kTaskArmed && task.type == kTaskShot;
}

bool TVL_GameInterfaceStateCamera::WantsFrames(const STask& task) const {
  return task.state == kTaskArmed && task.type == kTaskShot;
}

void TVL_GameInterfaceStateCamera::RunRestorePass() {
  TZRLevelLogic& logic = level_.Logic();
  const STask* first = nullptr;
  for (int i = 0; i < logic.GetTaskCount() && !first; ++i)
    if (IsRestoreTask(logic.TaskAt(i))) first = &logic.TaskAt(i);
  if (!first) return;  // tried again next frame
  int n = 0;
  std::vector<SSceneObject>& objects = level_.Objects().Objects();
  for (size_t o = 0; o < objects.size(); ++o) {
    SSceneObject& object = objects[o];
    for (const SObjectAction& action : object.mouseClick) {
      if (action.taskName != first->name) continue;
      if (!object.active) {
        restoreList_.push_back(n);
        restoredObjects_.push_back(static_cast<int>(o));
      }
      ++n;
      object.active = 1;
    }
  }
  restoreDone_ = true;
}

void TVL_GameInterfaceStateCamera::Update(float dt) {
  RetrySnapshotsIfNeeded();
  if (!restoreDone_) RunRestorePass();
  const bool newFrame = GiveFramesToTasks();
  const std::array<bool, kFrames> restored = MarkRestoredFrames();
  if (newFrame) RenderSnapshot();
  StepFrames(dt, restored);
  ScrollFilm(dt);
  ForgetTargetRoomWhenFree(film_);
}

bool TVL_GameInterfaceStateCamera::GiveFramesToTasks() {
  TZRLevelLogic& logic = level_.Logic();
  bool newFrame = false;
  for (int t = 0; t < logic.GetTaskCount(); ++t) {
    const STask& task = logic.TaskAt(t);
    if (task.state == kTaskArmed && task.type == kTaskSwitchInterface) {
      EmptyFilm();
    } else if (WantsFrames(task) && MarkTaskTargets(film_, t)) {
      newFrame = true;
    }
  }
  return newFrame;
}

std::array<bool, TVL_GameInterfaceStateCamera::kFrames> TVL_GameInterfaceStateCamera::MarkRestoredFrames() {
  std::vector<SSceneObject>& objects = level_.Objects().Objects();
  const int objectCount = static_cast<int>(objects.size());
  // Restored positions past the film, or on frames that got no object, are passed over.
  std::array<bool, kFrames> restored = {};
  for (int v : restoreList_) {
    if (v < 0 || v >= kFrames || film_[v].state == kMarkFree) continue;
    restored[size_t(v)] = true;
    film_[v].state = RestoredFrameState();
    if (film_[v].object >= 0 && film_[v].object < objectCount) objects[size_t(film_[v].object)].active = 0;
  }
  restoreList_.clear();
  for (int o : restoredObjects_)
    if (o >= 0 && o < objectCount) objects[size_t(o)].active = 0;
  restoredObjects_.clear();
  return restored;
}

void TVL_GameInterfaceStateCamera::StepFrames(float dt, const std::array<bool, kFrames>& restored) {
  for (int k = 0; k < kFrames; ++k) {
    SPhotoMark& frame = film_[k];
    if (frame.state == kMarkAppearing) {
      // Frames below the ones on show stay appearing until the film brings them up.
      if (FadeInMark(frame, dt) && k < kShownFrames) frame.state = kMarkWaiting;
    } else if (frame.state == kMarkWaiting && MarkObjectGone(frame)) {
      frame.state = kMarkDone;
      // A find the player has just made, not one brought back from an earlier game.
      if (!restored[size_t(k)]) {
        confirming_ = true;
        confirmStart_ = level_.Now();
      }
    }
  }
}

void TVL_GameInterfaceStateCamera::ScrollFilm(float dt) {
  bool shownDone = true;
  for (int k = 0; k < kShownFrames; ++k) shownDone = shownDone && film_[k].state == kMarkDone;
  if (shownDone) StartFilmAdvance();
  if (advanceLength_ <= filmScroll_) {
    advanceLength_ = 0.0f;
    filmScroll_ = 0.0f;
    AdvanceFilm();
  } else {
    filmScroll_ += kScrollRate * dt;
  }
}

void TVL_GameInterfaceStateCamera::Draw(float alpha) {
  End2dGuard block;
  if (!level_.DialogOpen()) DrawPart1(alpha);
  DrawPart2(alpha);
  DrawAtPanelEdge(upperCover_, 0);
  DrawAtPanelEdge(lowerCover_, kLowerCoverTop);
}

void TVL_GameInterfaceStateCamera::DrawPart1(float) {}

float TVL_GameInterfaceStateCamera::FrameY(int k) const {
  float y = kFirstFrameY + kFramePitch * static_cast<float>(k) - filmScroll_;
  const int whole = static_cast<int>(y);
  if (whole > 0 && whole % 2 == 1) y -= 1.0f;
  return y;
}

void TVL_GameInterfaceStateCamera::DrawFrameSnapshot(const SPhotoMark& frame, float y, const TTextureRef& snapshot,
                                                     float alpha) {
  DrawTextureRegion(
      kFilmCentreX - kPictureWidth / 2, static_cast<int>(y) - kPictureHeight / 2, kPictureWidth, kPictureHeight,
      TRect(frame.x - kPictureReachX, frame.y - kPictureReachY, frame.x + kPictureReachX, frame.y + kPictureReachY),
      snapshot, alpha);
}

// A photo is grey until it is taken: the target snapshot is made grey, the room snapshot is not.
void TVL_GameInterfaceStateCamera::DrawFramePicture(const SPhotoMark& frame, float y, float alpha) {
  DrawFrameSnapshot(frame, y, frame.state == kMarkDone ? roomSnapshot_ : targetSnapshot_, alpha);
  if (frame.state == kMarkDone && checkMark_) checkMark_->DrawAt(kCheckMarkX, y + kCheckMarkDrop, 1.0f, alpha, 0.0f, 0);
}

void TVL_GameInterfaceStateCamera::DrawPart2(float alpha) {
  for (int k = 0; k < kFrames; ++k) {
    const SPhotoMark& frame = film_[k];
    if (frame.state == kMarkFree) continue;
    const float y = FrameY(k);
    if (filmImage_) filmImage_->DrawAt(static_cast<float>(kFilmCentreX), y, alpha, kFilmScale, 0.0f, 0);
    DrawFramePicture(frame, y, alpha);
  }
}

std::shared_ptr<TVL_GameInterfaceStateBugs> TVL_GameInterfaceStateBugs::Create(TZRLevel& level) {
  return std::make_shared<TVL_GameInterfaceStateBugs>(level);
}

void TVL_GameInterfaceStateBugs::Init() {
  TVL_GameInterfaceStateCamera::Init();
  bugIcon_ = level_.LoadTexture("assets/interface/int_bug.png");
}

void TVL_GameInterfaceStateBugs::Release() {
  bugIcon_.reset();
  TVL_GameInterfaceStateCamera::Release();
}

bool TVL_GameInterfaceStateBugs::IsRestoreTask(const STask& task) const {
  return task.state == kTaskArmed && task.name.Substr(0, 7) == TString("TrigBug");
}

bool TVL_GameInterfaceStateBugs::WantsFrames(const STask& task) const {
  return task.type == kTaskShowBug && (task.state == kTaskArmed || task.state == kTaskDone);
}

void TVL_GameInterfaceStateBugs::DrawFramePicture(const SPhotoMark& frame, float y, float alpha) {
  DrawFrameSnapshot(frame, y, roomSnapshot_, alpha);
  if (frame.state != kMarkDone || !bugIcon_) return;
  const std::vector<SSceneObject>& objects = level_.Objects().Objects();
  if (frame.object < 0 || frame.object >= static_cast<int>(objects.size())) return;
  const SSceneObject& object = objects[size_t(frame.object)];
  // An object reached only through its animation end, or whose first click names no task, has no
  // task to place its icon by.
  if (object.mouseClick.empty()) return;
  const STask* task = level_.Logic().TaskOrNull(object.mouseClick.front().taskIndex);
  if (!task) return;
  int px = 0, py = 0;
  level_.Objects().GetObjectPosition(task->argument, px, py);
  // The icon stands off the film's centre by the bug's offset from its object, scaled by the
  // window's width over its height on both axes.
  const int bx = object.Placement().x, by = object.Placement().y;
  bugIcon_->DrawAt(static_cast<float>(kFilmCentreX + (px - bx) * kPictureWidth / kPictureHeight),
                   y + static_cast<float>((py - by) * kPictureWidth / kPictureHeight), alpha, 1.0f, 0.0f, 0);
}
