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

constexpr float kMarkFadeRate = 3.0f;

uint32_t WhiteWithAlpha(float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  return (static_cast<uint32_t>(a * 255.0f + 0.5f) << 24) | 0x00FFFFFFu;
}

}  // namespace

std::shared_ptr<TZRGameInterfaceStateCamera> TZRGameInterfaceStateCamera::Create(TZRLevel& level) {
  return std::make_shared<TZRGameInterfaceStateCamera>(level);
}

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
  target->CopyPixels(0, 0, &whole, snapshot);
  CallHook(level_.Host().panelServices.drawSideBars);
  return true;
}

void TZRGameInterfaceStateCamera::RenderRoomSnapshot() {
  TZRGameRoomManager* rooms = level_.Rooms();
  if (rooms) RenderInto(rooms->GetCurrentRoom(), roomSnapshot_);
}

void TZRGameInterfaceStateCamera::RenderSnapshot() {
  if ((targetRoom_.Length() == 0)) return;
  TZRGameRoomManager* rooms = level_.Rooms();
  if (rooms) RenderInto(rooms->FindRoom(targetRoom_), targetSnapshot_);
}

void TZRGameInterfaceStateCamera::Init() {
  targetRoom_ = "";
  for (SPhotoMark& mark : marks_) mark = SPhotoMark{};
  roomSnapshot_ = TTexture::CreateRenderTarget(kSnapshotSize, kSnapshotSize, true);
  targetSnapshot_ = TTexture::CreateRenderTarget(kSnapshotSize, kSnapshotSize, true);
  viewfinderFrame_ = TTexture::Get("assets/interface/int_05.png");
  thumbnailFrame_ = TTexture::Get("assets/interface/int_04.png");
  snapshotRetry_ = false;
}

void TZRGameInterfaceStateCamera::RetrySnapshotsIfNeeded() {
  if (!snapshotRetry_) return;
  snapshotRetry_ = false;
  RenderSnapshot();
  RenderRoomSnapshot();
}

void TZRGameInterfaceStateCamera::Update(float dt) {
  RetrySnapshotsIfNeeded();
  TZRLevelLogic& logic = level_.Logic();
  int shotTask = -1;
  for (int i = 0; i < logic.GetTaskCount(); ++i) {
    const STask& task = logic.TaskAt(i);
    if (task.state == kTaskArmed && task.type == kTaskShot) {
      shotTask = i;
      break;
    }
  }
  if (shotTask >= 0) {
    const std::vector<SSceneObject>& objects = level_.Objects().Objects();
    for (int o = 0; o < static_cast<int>(objects.size()); ++o) {
      const SSceneObject& object = objects[size_t(o)];
      if (!object.active || !level_.Objects().IsLinkedToTask(o, shotTask)) continue;
      int taken = -1;
      bool alreadyMarked = false;
      for (int k = kMarks - 1; k >= 0; --k) {
        if (marks_[k].object == o && marks_[k].state != 0) {
          alreadyMarked = true;
          break;
        }
        if (marks_[k].state == 0) taken = k;  // scanning downward leaves the lowest free one
      }
      if (alreadyMarked || taken < 0) continue;
      SPhotoMark& mark = marks_[taken];
      mark.alpha = 0.0f;
      mark.object = o;
      mark.state = 1;
      mark.x = object.Placement().x;
      mark.y = object.Placement().y;
      targetRoom_ = object.location;
    }
  }
  const std::vector<SSceneObject>& objects = level_.Objects().Objects();
  bool allFree = true;
  for (SPhotoMark& mark : marks_) {
    if (mark.state == 1) {
      mark.alpha += kMarkFadeRate * dt;
      if (mark.alpha > 1.0f) {
        mark.alpha = 1.0f;
        mark.state = 2;
      }
    } else if (mark.state == 2) {
      const bool active = mark.object >= 0 && mark.object < static_cast<int>(objects.size()) &&
                          objects[size_t(mark.object)].active;
      if (!active) mark.state = 3;
    } else if (mark.state == 3) {
      mark.alpha -= kMarkFadeRate * dt;
      if (mark.alpha < 0.0f) {
        mark.alpha = 0.0f;
        mark.state = 0;
      }
    }
    if (mark.state != 0) allFree = false;
  }
  if (allFree) targetRoom_ = "";
}

void TZRGameInterfaceStateCamera::Draw(float alpha) {
  if (!roomSnapshot_) return;
  End2dGuard block;
  DrawPart1(alpha);
  DrawPart2(alpha);
}

void TZRGameInterfaceStateCamera::DrawPart1(float alpha) {
  if (!viewfinderFrame_) return;
  const int w = viewfinderFrame_->GetWidth(), h = viewfinderFrame_->GetHeight();
  const int k = static_cast<int>(static_cast<float>(w) / 2.0f - static_cast<float>(w) * alpha * 0.5f);
  const int mx = std::clamp(mouseX_, 50, 795), my = std::clamp(mouseY_, 50, 718);
  DrawTextureRegion(867 + k, 293 + k, static_cast<int>(static_cast<float>(w - 6) * alpha),
                    static_cast<int>(static_cast<float>(h - 6) * alpha), TRect(mx - 50, my - 50, mx + 50, my + 50),
                    roomSnapshot_, 1.0f);
  viewfinderFrame_->DrawAt(static_cast<float>(864 + static_cast<unsigned>(w) / 2u),
                           static_cast<float>(290 + static_cast<unsigned>(h) / 2u), 1.0f, alpha, 0.0f, 0);
}

void TZRGameInterfaceStateCamera::DrawPart2(float alpha) {
  if (!thumbnailFrame_) return;
  const int w = thumbnailFrame_->GetWidth(), h = thumbnailFrame_->GetHeight();
  for (int k = 0; k < kMarks; ++k) {
    const SPhotoMark& mark = marks_[k];
    if (mark.state == 0) continue;
    const float s = alpha * mark.alpha;
    const int cellX = 865 + 90 * (k % 2), cellY = 100 + 90 * (k / 2);
    const int k2 = static_cast<int>(static_cast<float>(w) / 2.0f - static_cast<float>(w) * s * 0.5f);
    DrawTextureRegion(cellX + k2, cellY + k2, static_cast<int>(static_cast<float>(w) * s),
                      static_cast<int>(static_cast<float>(h) * s),
                      TRect(mark.x - 50, mark.y - 50, mark.x + 50, mark.y + 50), targetSnapshot_, 1.0f);
    thumbnailFrame_->DrawAt(static_cast<float>(cellX + w / 2), static_cast<float>(cellY + h / 2), 1.0f, s, 0.0f, 0);
  }
}

bool TZRGameInterfaceStateCamera::OnMouseMove(const TPlatformEvent& event) {
  TZRGameRoomManager* rooms = level_.Rooms();
  if (event.x < kPlayFieldWidth && (!rooms || rooms->Mode() != TZRGameRoomManager::kBlocked))
    CallHook(level_.Host().selectCursor, kCursorCamera);
  return false;
}

void TZRGameInterfaceStateCamera::Release() {
  roomSnapshot_.reset();
  targetSnapshot_.reset();
  viewfinderFrame_.reset();
  thumbnailFrame_.reset();
}
