// The game's camera and bugs films: frames given to the places armed tasks name, grey pictures
// that turn to colour once photographed, bug icons once found, and the film's advance.
#include "game/play/panel/tvlgameinterfacestatecamera.h"

#include <algorithm>
#include <cmath>

#include "core/render/trenderer.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/playconstants.h"

std::shared_ptr<TVL_GameInterfaceStateCamera> TVL_GameInterfaceStateCamera::Create(TZRLevel& level) {
  return std::make_shared<TVL_GameInterfaceStateCamera>(level);
}

void TVL_GameInterfaceStateCamera::EmptyFilm() {
  for (SFilmFrame& frame : film_) frame = SFilmFrame{};
  filmScroll_ = 0.0f;
  advanceLength_ = 0.0f;
}

void TVL_GameInterfaceStateCamera::Init() {
  EmptyFilm();
  roomSnapshot_ = TTexture::CreateRenderTarget(kSnapshotSize, kSnapshotSize, true);
  targetSnapshot_ = TTexture::CreateRenderTarget(kSnapshotSize, kSnapshotSize, true);
  filmImage_ = TTexture::Get("assets/interface/film");
  upperCover_ = TTexture::Get("assets/interface/Back_00");
  lowerCover_ = TTexture::Get("assets/interface/Back_01");
  checkMark_ = TTexture::Get("assets/interface/photo_mark");
  restoreDone_ = false;
  restoreList_.clear();
  restoredObjects_.clear();
  snapshotRetry_ = false;
  confirming_ = false;
}

void TVL_GameInterfaceStateCamera::Reset() {
  for (SFilmFrame& frame : film_) frame = SFilmFrame{};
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
    if (film_[i].state != kFrameDone) return;
  for (int i = 0; i < kShownFrames; ++i) {
    film_[i] = film_[i + kShownFrames];
    if (film_[i].state == kFrameAppearing) film_[i].state = kFrameWaiting;
    film_[i + kShownFrames] = SFilmFrame{};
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

void TVL_GameInterfaceStateCamera::AssignFrame(int object) {
  for (int k = kFrames - 1; k >= 0; --k)
    if (film_[k].object == object && film_[k].state != kFrameEmpty) return;
  for (int k = 0; k < kFrames; ++k) {
    if (film_[k].state != kFrameEmpty) continue;
    const SSceneObject& o = level_.Objects().Objects()[size_t(object)];
    film_[k].alpha = 0.0f;
    film_[k].object = object;
    film_[k].state = kFrameAppearing;
    film_[k].x = o.Placement().x;
    film_[k].y = o.Placement().y;
    targetRoom_ = o.location;
    frameAssigned_ = true;
    return;
  }
}

void TVL_GameInterfaceStateCamera::Update(float dt) {
  RetrySnapshotsIfNeeded();
  if (!restoreDone_) RunRestorePass();
  frameAssigned_ = false;
  TZRLevelLogic& logic = level_.Logic();
  std::vector<SSceneObject>& objects = level_.Objects().Objects();
  const int objectCount = static_cast<int>(objects.size());
  for (int t = 0; t < logic.GetTaskCount(); ++t) {
    const STask& task = logic.TaskAt(t);
    if (task.state == kTaskArmed && task.type == kTaskSwitchInterface) {
      EmptyFilm();
    } else if (WantsFrames(task)) {
      for (int o = 0; o < objectCount; ++o)
        if (objects[size_t(o)].active && level_.Objects().IsLinkedToTask(o, t)) AssignFrame(o);
    }
  }
  // Restored positions past the film, or on frames that got no object, are passed over.
  bool restored[kFrames] = {};
  for (int v : restoreList_) {
    if (v < 0 || v >= kFrames || film_[v].state == kFrameEmpty) continue;
    restored[v] = true;
    film_[v].state = RestoredFrameState();
    if (film_[v].object >= 0 && film_[v].object < objectCount) objects[size_t(film_[v].object)].active = 0;
  }
  restoreList_.clear();
  for (int o : restoredObjects_)
    if (o >= 0 && o < objectCount) objects[size_t(o)].active = 0;
  restoredObjects_.clear();
  if (frameAssigned_) RenderSnapshot();
  for (int k = 0; k < kFrames; ++k) {
    SFilmFrame& frame = film_[k];
    if (frame.state == kFrameAppearing) {
      frame.alpha += kFrameFadeRate * dt;
      if (frame.alpha > 1.0f) {
        frame.alpha = 1.0f;
        if (k < kShownFrames) frame.state = kFrameWaiting;
      }
    } else if (frame.state == kFrameWaiting) {
      const bool active = frame.object >= 0 && frame.object < objectCount && objects[size_t(frame.object)].active;
      if (!active) {
        frame.state = kFrameDone;
        // A find the player has just made, not one brought back from an earlier game.
        if (!restored[k]) {
          confirming_ = true;
          confirmStart_ = level_.Now();
        }
      }
    }
  }
  bool shownDone = true;
  for (int k = 0; k < kShownFrames; ++k) shownDone = shownDone && film_[k].state == kFrameDone;
  if (shownDone) StartFilmAdvance();
  if (advanceLength_ <= filmScroll_) {
    advanceLength_ = 0.0f;
    filmScroll_ = 0.0f;
    AdvanceFilm();
  } else {
    filmScroll_ += kScrollRate * dt;
  }
  bool allEmpty = true;
  for (const SFilmFrame& frame : film_) allEmpty = allEmpty && frame.state == kFrameEmpty;
  if (allEmpty) targetRoom_ = "";
}

void TVL_GameInterfaceStateCamera::Draw(float alpha) {
  End2dGuard block;
  if (!level_.DialogOpen()) DrawPart1(alpha);
  DrawPart2(alpha);
  if (upperCover_)
    upperCover_->DrawAt(
        static_cast<float>(unsigned(kPlayFieldWidth) + static_cast<unsigned>(upperCover_->GetWidth()) / 2u),
        static_cast<float>(static_cast<unsigned>(upperCover_->GetHeight()) / 2u), 1.0f, 1.0f, 0.0f, 0);
  if (lowerCover_)
    lowerCover_->DrawAt(
        static_cast<float>(unsigned(kPlayFieldWidth) + static_cast<unsigned>(lowerCover_->GetWidth()) / 2u),
        static_cast<float>(548u + static_cast<unsigned>(lowerCover_->GetHeight()) / 2u), 1.0f, 1.0f, 0.0f, 0);
}

void TVL_GameInterfaceStateCamera::DrawPart1(float) {}

float TVL_GameInterfaceStateCamera::FrameY(int k) const {
  float y = 160.0f + 110.0f * static_cast<float>(k) - filmScroll_;
  const int whole = static_cast<int>(y);
  if (whole > 0 && whole % 2 == 1) y -= 1.0f;
  return y;
}

void TVL_GameInterfaceStateCamera::DrawFramePicture(const SFilmFrame& frame, float y, float alpha) {
  const TTextureRef& source = frame.state == kFrameDone ? roomSnapshot_ : targetSnapshot_;
  DrawTextureRegion(879, static_cast<int>(y) - 45, 110, 90, TRect(frame.x - 34, frame.y - 28, frame.x + 34, frame.y + 28),
                    source, alpha);
  if (frame.state == kFrameDone && checkMark_) checkMark_->DrawAt(977.0f, y + 33.0f, 1.0f, alpha, 0.0f, 0);
}

void TVL_GameInterfaceStateCamera::DrawPart2(float alpha) {
  for (int k = 0; k < kFrames; ++k) {
    const SFilmFrame& frame = film_[k];
    if (frame.state == kFrameEmpty) continue;
    const float y = FrameY(k);
    if (filmImage_) filmImage_->DrawAt(934.0f, y, alpha, 1.05f, 0.0f, 0);
    DrawFramePicture(frame, y, alpha);
  }
}

std::shared_ptr<TVL_GameInterfaceStateBugs> TVL_GameInterfaceStateBugs::Create(TZRLevel& level) {
  return std::make_shared<TVL_GameInterfaceStateBugs>(level);
}

void TVL_GameInterfaceStateBugs::Init() {
  TVL_GameInterfaceStateCamera::Init();
  bugIcon_ = TTexture::Get("assets/interface/int_bug.png");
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

void TVL_GameInterfaceStateBugs::DrawFramePicture(const SFilmFrame& frame, float y, float alpha) {
  DrawTextureRegion(879, static_cast<int>(y) - 45, 110, 90, TRect(frame.x - 34, frame.y - 28, frame.x + 34, frame.y + 28),
                    roomSnapshot_, alpha);
  if (frame.state != kFrameDone || !bugIcon_) return;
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
  const int bx = object.Placement().x, by = object.Placement().y;
  bugIcon_->DrawAt(static_cast<float>(934 + (px - bx) * 110 / 90), y + static_cast<float>((py - by) * 110 / 90), alpha, 1.0f,
                   0.0f, 0);
}
