// The framework's camera state: snapshots of rooms through render targets, the viewfinder around
// the pointer and thumbnails of the places the armed photo task asks for.
#include "game/play/panel/tzrgameinterfacestate.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/render/trenderer.h"
#include "core/render/tvertex.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/panel/panelservices.h"
#include "game/play/playconstants.h"

namespace {

// The viewfinder shows the room snapshot this far around the pointer, and its picture stays over
// the play field.
constexpr int kViewReach = 50;
// The lowest centre, 718, plus the reach of 50 gives 768, the height of the room's picture, so the
// cut-out never takes in the unused rows of the snapshot below it.
constexpr int kViewCentreMaxX = 795, kViewCentreMaxY = 718;
// The viewfinder's frame on the panel; the picture sits inside its border.
constexpr int kViewfinderX = 864, kViewfinderY = 290, kViewfinderBorder = 3;
// The thumbnails of the marks: two columns of cells, a cell's picture as far around its mark.
constexpr int kThumbnailX = 865, kThumbnailY = 100;
constexpr int kThumbnailPitch = 90, kThumbnailColumns = 2;

// Where a picture of the given size starts so that, drawn at that scale, it grows from its centre.
int GrowInset(int size, float scale) {
  // At scale 1 the inset is 0 and at scale 0 it is half the size. For a size of 106 at scale 0.5
  // it is 53 - 26.5 = 26.5, cut to 26.
  return static_cast<int>(static_cast<float>(size) / 2.0f - static_cast<float>(size) * scale * 0.5f);
}

// Packs white with the alpha in the top byte, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128, so
// 0x80FFFFFF. The clamp comes first because a negative float must not be converted to an unsigned
// value.
uint32_t WhiteWithAlpha(float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  return (static_cast<uint32_t>(a * 255.0f + 0.5f) << 24) | 0x00FFFFFFu;
}

}  // namespace

std::shared_ptr<TZRGameInterfaceStateCamera> TZRGameInterfaceStateCamera::Create(TZRLevel& level) {
  return std::make_shared<TZRGameInterfaceStateCamera>(level);
}

// Source texels are divided by the texture's size to get texture coordinates, so texel 512 of a
// 1024 wide texture becomes 0.5. A missing texture draws nothing.
void TZRGameInterfaceStateCamera::DrawTextureRegion(int x, int y, int width, int height, const TRect& source,
                                                    const TTextureRef& texture, float alpha) {
  if (!texture) return;
  const float tw = static_cast<float>(std::max(1, texture->GetWidth()));
  const float th = static_cast<float>(std::max(1, texture->GetHeight()));
  const float left = static_cast<float>(source.left) / tw, right = static_cast<float>(source.right) / tw;
  const float top = static_cast<float>(source.top) / th, bottom = static_cast<float>(source.bottom) / th;
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = x0 + static_cast<float>(width), y1 = y0 + static_cast<float>(height);
  TVertex v[4];
  // The corners run round the rectangle from the upper left, so the fan's triangles 0-1-2 and
  // 0-2-3 fill it. Another order would leave a gap or fold it over.
  const float corners[4][4] = {{x0, y0, left, top}, {x1, y0, right, top}, {x1, y1, right, bottom}, {x0, y1, left, bottom}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = 0.1f;
    v[i].w = 0.5f;
    v[i].diffuse = WhiteWithAlpha(alpha);
    v[i].specular = 0xFF000000u;
    v[i].u = corners[i][2];
    v[i].v = corners[i][3];
  }
  TRenderer* renderer = TRenderer::Get();
  TVertexList list;
  list.InitFormat2(v, 4);
  renderer->SetTexture(texture);
  renderer->SetTextureAddressMode(0, 0);
  renderer->DrawVertices(kPrimTriangleFan, &list);
}

// Draws the room into a temporary target of the room's size and copies that into the snapshot. A
// missing room or snapshot counts as success, since trying again would not help; only a target
// that cannot be begun asks for a retry.
bool TZRGameInterfaceStateCamera::RenderInto(TZRGameRoom* room, const TTextureRef& snapshot) {
  if (!room || !snapshot) return true;
  TTextureRef target = TTexture::CreateRenderTarget(kRoomWidth, kRoomHeight, true);
  TRenderer* renderer = TRenderer::Get();
  if (!target || !renderer->BeginRenderTarget(target, 0)) {
    DebugLog("Interface camera: no render target for a room snapshot; trying again next frame");
    snapshotRetry_ = true;
    return false;
  }
  room->Draw(1.0f);
  renderer->EndRenderTarget();
  const TRect whole(0, 0, kRoomWidth, kRoomHeight);
  // The snapshot is 1024 square and the room 768 high, so the lower 256 rows are left as they
  // were. Room coordinates therefore serve directly as texels in the snapshot.
  target->CopyPixels(0, 0, &whole, snapshot);
  CallHook(level_.Host().panelServices.drawSideBars);
  return true;
}

void TZRGameInterfaceStateCamera::RenderRoomSnapshot() {
  TZRGameRoomManager* rooms = level_.Rooms();
  if (rooms) RenderInto(rooms->GetCurrentRoom(), roomSnapshot_);
}

void TZRGameInterfaceStateCamera::RenderSnapshot() {
  // An empty name means that no mark is in use, so the old picture stays and no room is looked up.
  if ((targetRoom_.Length() == 0)) return;
  TZRGameRoomManager* rooms = level_.Rooms();
  if (rooms) RenderInto(rooms->FindRoom(targetRoom_), targetSnapshot_);
}

// Only prepares empty snapshots; the pictures come later from RenderRoomSnapshot and
// RenderSnapshot.
void TZRGameInterfaceStateCamera::Init() {
  targetRoom_ = "";
  for (SPhotoMark& mark : marks_) mark = SPhotoMark{};
  CreateSnapshots();
  viewfinderFrame_ = level_.LoadTexture("assets/interface/int_05.png");
  thumbnailFrame_ = level_.LoadTexture("assets/interface/int_04.png");
}

void TZRGameInterfaceStateCamera::CreateSnapshots() {
  roomSnapshot_ = TTexture::CreateRenderTarget(kSnapshotSize, kSnapshotSize, true);
  targetSnapshot_ = TTexture::CreateRenderTarget(kSnapshotSize, kSnapshotSize, true);
  // A retry still pending was meant for the snapshots just replaced.
  snapshotRetry_ = false;
}

void TZRGameInterfaceStateCamera::RetrySnapshotsIfNeeded() {
  if (!snapshotRetry_) return;
  // Cleared before rendering, because either of the two calls may set it again when it fails.
  // Clearing it afterwards would lose that request.
  snapshotRetry_ = false;
  RenderSnapshot();
  RenderRoomSnapshot();
}

// Moves each mark by at most one state per call. New marks are given out before the loop, so they
// start to fade in during the same call.
void TZRGameInterfaceStateCamera::Update(float dt) {
  RetrySnapshotsIfNeeded();
  TZRLevelLogic& logic = level_.Logic();
  int shotTask = -1;
  // The search ends at the first armed photo task. With none, the index stays -1 and no marks are
  // added, but those already in use still run their course.
  for (int i = 0; i < logic.GetTaskCount() && shotTask < 0; ++i) {
    const STask& task = logic.TaskAt(i);
    if (task.state == kTaskArmed && task.type == kTaskShot) shotTask = i;
  }
  MarkTaskTargets(marks_, shotTask);
  for (SPhotoMark& mark : marks_) {
    if (mark.state == kMarkAppearing) {
      if (FadeInMark(mark, dt)) mark.state = kMarkWaiting;
    } else if (mark.state == kMarkWaiting) {
      if (MarkObjectGone(mark)) mark.state = kMarkDone;
    } else if (mark.state == kMarkDone) {
      mark.alpha -= kMarkFadeRate * dt;
      // At a rate of 3 and steps of 0.1 s the alpha goes 1, 0.7, 0.4, 0.1 and then below 0, where
      // it is set to 0 and the mark becomes free for another object.
      if (mark.alpha < 0.0f) {
        mark.alpha = 0.0f;
        mark.state = kMarkFree;
      }
    }
  }
  // Runs after the loop so that a mark freed in this step already counts as free.
  ForgetTargetRoomWhenFree(marks_);
}

// Can be called on every update, because AssignMark turns down objects that already have a mark.
// Objects beyond the number of free marks get none now and are tried again on the next call.
bool TZRGameInterfaceStateCamera::MarkTaskTargets(std::span<SPhotoMark> marks, int task) {
  if (task < 0) return false;
  const std::vector<SSceneObject>& objects = level_.Objects().Objects();
  bool marked = false;
  for (int o = 0; o < static_cast<int>(objects.size()); ++o)
    if (objects[size_t(o)].active && level_.Objects().IsLinkedToTask(o, task) && AssignMark(marks, o)) marked = true;
  return marked;
}

bool TZRGameInterfaceStateCamera::AssignMark(std::span<SPhotoMark> marks, int object) {
  // A done mark that is still fading out counts as showing its object too, so the object cannot
  // appear in two cells at once.
  for (const SPhotoMark& mark : marks)
    if (mark.object == object && mark.state != kMarkFree) return false;
  for (SPhotoMark& mark : marks) {
    if (mark.state != kMarkFree) continue;
    const SSceneObject& o = level_.Objects().Objects()[size_t(object)];
    mark.alpha = 0.0f;
    mark.object = object;
    mark.state = kMarkAppearing;
    // The place is copied once, so the mark does not follow an object that moves later.
    mark.x = o.Placement().x;
    mark.y = o.Placement().y;
    // One room name serves all marks, so the object marked last decides which room RenderSnapshot
    // draws.
    targetRoom_ = o.location;
    return true;
  }
  return false;
}

bool TZRGameInterfaceStateCamera::FadeInMark(SPhotoMark& mark, float dt) {
  mark.alpha += kMarkFadeRate * dt;
  // An alpha of exactly 1 still takes another step; the value is then cut back to 1, so it never
  // stays above it.
  if (mark.alpha <= 1.0f) return false;
  mark.alpha = 1.0f;
  return true;
}

bool TZRGameInterfaceStateCamera::MarkObjectGone(const SPhotoMark& mark) const {
  const std::vector<SSceneObject>& objects = level_.Objects().Objects();
  // The range tests come first, since the kept index may be -1 or past the end of the list and
  // must not be used to read it.
  return mark.object < 0 || mark.object >= static_cast<int>(objects.size()) || !objects[size_t(mark.object)].active;
}

void TZRGameInterfaceStateCamera::ForgetTargetRoomWhenFree(std::span<const SPhotoMark> marks) {
  for (const SPhotoMark& mark : marks)
    if (mark.state != kMarkFree) return;
  targetRoom_ = "";
}

void TZRGameInterfaceStateCamera::Draw(float alpha) {
  if (!roomSnapshot_) return;
  // Both parts need this block, because DrawTextureRegion relies on its caller having one open.
  End2dGuard block;
  DrawPart1(alpha);
  DrawPart2(alpha);
}

// The panel's fade sets the size here, not the opacity: the picture and its frame grow together
// from their centre. With a frame 106 wide, 100 remain inside the border, which matches the 100
// texels cut from the snapshot.
void TZRGameInterfaceStateCamera::DrawPart1(float alpha) {
  if (!viewfinderFrame_) return;
  const int w = viewfinderFrame_->GetWidth(), h = viewfinderFrame_->GetHeight();
  const int k = GrowInset(w, alpha);
  // A pointer at x 900 is held at 795, so the cut-out spans 745 to 845; at x 10 it is held at 50
  // and spans 0 to 100.
  const int mx = std::clamp(mouseX_, kViewReach, kViewCentreMaxX);
  const int my = std::clamp(mouseY_, kViewReach, kViewCentreMaxY);
  DrawTextureRegion(kViewfinderX + kViewfinderBorder + k, kViewfinderY + kViewfinderBorder + k,
                    static_cast<int>(static_cast<float>(w - 2 * kViewfinderBorder) * alpha),
                    static_cast<int>(static_cast<float>(h - 2 * kViewfinderBorder) * alpha),
                    TRect(mx - kViewReach, my - kViewReach, mx + kViewReach, my + kViewReach), roomSnapshot_, 1.0f);
  viewfinderFrame_->DrawAt(static_cast<float>(kViewfinderX + static_cast<unsigned>(w) / 2u),
                           static_cast<float>(kViewfinderY + static_cast<unsigned>(h) / 2u), 1.0f, alpha, 0.0f, 0);
}

void TZRGameInterfaceStateCamera::DrawPart2(float alpha) {
  if (!thumbnailFrame_) return;
  const int w = thumbnailFrame_->GetWidth(), h = thumbnailFrame_->GetHeight();
  for (int k = 0; k < kMarks; ++k) {
    const SPhotoMark& mark = marks_[k];
    if (mark.state == kMarkFree) continue;
    // The two fades multiply: a mark half faded in on a panel half faded in is drawn at a quarter
    // of its size.
    const float s = alpha * mark.alpha;
    // Mark 3 falls in column 1 of row 1, so its cell starts at 865 + 90 = 955 across and 100 + 90
    // = 190 down.
    const int cellX = kThumbnailX + kThumbnailPitch * (k % kThumbnailColumns);
    const int cellY = kThumbnailY + kThumbnailPitch * (k / kThumbnailColumns);
    const int k2 = GrowInset(w, s);
    DrawTextureRegion(cellX + k2, cellY + k2, static_cast<int>(static_cast<float>(w) * s),
                      static_cast<int>(static_cast<float>(h) * s),
                      TRect(mark.x - kViewReach, mark.y - kViewReach, mark.x + kViewReach, mark.y + kViewReach),
                      targetSnapshot_, 1.0f);
    thumbnailFrame_->DrawAt(static_cast<float>(cellX + w / 2), static_cast<float>(cellY + h / 2), 1.0f, s, 0.0f, 0);
  }
}

bool TZRGameInterfaceStateCamera::OnMouseMove(const TPlatformEvent& event) {
  TZRGameRoomManager* rooms = level_.Rooms();
  // Without a room manager nothing can be blocked, so the camera cursor is still chosen over the
  // play field.
  if (event.x < kPlayFieldWidth && (!rooms || rooms->Mode() != TZRGameRoomManager::kBlocked))
    CallHook(level_.Host().selectCursor, kCursorCamera);
  return false;
}

// The marks and the target room stay as they are until Init clears them. With the room snapshot
// gone, Draw returns at once.
void TZRGameInterfaceStateCamera::Release() {
  roomSnapshot_.reset();
  targetSnapshot_.reset();
  viewfinderFrame_.reset();
  thumbnailFrame_.reset();
}
