// TZRGameWindow: the play field: drives, draws and routes input to the running level's parts.
#include "game/play/level/tzrgamewindow.h"

#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/ui/tmodalwindow.h"
#include "core/ui/twindowanim.h"
#include "core/ui/twindowmanager.h"
#include "game/play/level/progressrecord.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/playconstants.h"

namespace {

constexpr int kEscape = 27;
constexpr int kTickMs = 16;
constexpr float kMaxStep = 0.1f;

TWindowManager* Manager()
{
  TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->GetWindowManager() : nullptr;
}

}  // namespace

TZRGameWindow::TZRGameWindow(TZRLevel& level) : level_(level) {
  SetConfig("vsync", "1");
  // The play field paints all of itself (the room or black, the panel over its right side), so the
  // screens under it need not be drawn.
  AddFlagBits(kWindowTakesFocus | kWindowCovers);
  level_.SetLevelStartTime(level_.Now());
  lastAutoSave_ = level_.Now();
  sceneVisible_ = false;
}

TZRGameWindow::TZRGameWindow(std::shared_ptr<TZRLevel> level) : TZRGameWindow(*level) { keep_ = std::move(level); }

TZRGameWindow::~TZRGameWindow()
{
  level_.Objects().DetachClock();
  level_.Reset();
  sceneVisible_ = false;
}

void TZRGameWindow::Init(const TWindowStyle& style)
{
  lastTick_ = 0;
  lastAutoSave_ = level_.Now();
  TWindow::Init(style);
  PostInit(style);
  SetAnimationTimer(kTickMs, true, true, false);
  TWindowAnim* animation = GetAnimation();
  level_.Objects().StartPlaceEffects(animation ? animation->GetClock() : nullptr);
  UpdateIntroState();
}

void TZRGameWindow::TakeFocus()
{
  // Remembered by the layer too, so that the keyboard comes back here when a window over the
  // field (the pause window, a question) closes, not only after the pointer moves again.
  if (TModalWindow* layer = GetParentModal())
    if (layer->GetFocusChild() != this) layer->SetFocusChild(this);
  if (TWindowManager* manager = Manager())
    if (manager->GetFocus() != this) manager->SetFocus(this);
}

void TZRGameWindow::Draw()
{
  SPlayHost& host = level_.Host();
  TZRGameRoomManager* rooms = level_.Rooms();
  // What lies under the panel's opaque strip is drawn over within this frame: kept to the play field,
  // a fade over the whole screen (a conversation's cover, a close-up's frame) leaves the strip's
  // tiles as they were instead of having them drawn again under the panel. Without a clip in force
  // there is nothing to narrow.
  TRenderer* renderer = TRenderer::Peek();
  const bool narrow = renderer && CallHook(host.panel.hidesSide) && !renderer->GetClipRect().IsEmpty();
  if (narrow) {
    const TRect viewport = renderer->GetViewport();
    TRect clip;
    clip.Intersect(renderer->GetClipRect(), TRect(viewport.left, viewport.top, viewport.left + kPlayFieldWidth,
                                                  viewport.top + kPlayFieldHeight));
    renderer->PushClipRect(clip);
  }
  if (sceneVisible_) {
    if (rooms) rooms->Draw();
  } else if (TRenderer* renderer = TRenderer::Peek()) {
    End2dGuard block;
    renderer->FillRect(TRect(0, 0, kPlayFieldWidth, kPlayFieldHeight), TVec4(0, 0, 0, 1), nullptr);
  }
  CallHook(host.overlays.drawMiniGames, true);
  CallHook(host.overlays.drawDialog);
  if (narrow) renderer->PopClipRect();
  CallHook(host.panel.draw);
  CallHook(host.overlays.drawMiniGames, false);
  if (TZRGameInventory* inventory = level_.Inventory()) inventory->Draw();
  CallHook(host.overlays.drawTutorial);
}

bool TZRGameWindow::OnTaskAnimate()
{
  TWindowAnim* animation = GetAnimation();
  Tick(animation ? animation->GetTime() : level_.Now());
  return true;
}

void TZRGameWindow::Tick(uint32_t clockNow)
{
  SPlayHost& host = level_.Host();
  const bool active = host.isAppActive ? host.isAppActive() : true;
  if (!active) return;
  // Nothing of a level that is not (or no longer) loaded is driven or saved.
  if (!level_.IsLoaded()) return;
  const uint32_t now = level_.Now();
  if (now - lastAutoSave_ > kAutoSaveMs) {
    lastAutoSave_ = now;
    AutoSave(level_);
  }
  float step = float(clockNow - lastTick_) / 1000.0f;
  lastTick_ = clockNow;
  if (step > kMaxStep) step = kMaxStep;
  CallHook(host.panel.update, step);
  TZRGameRoomManager* rooms = level_.Rooms();
  if (level_.MiniGameShown()) {
    CallHook(host.overlays.updateMiniGames, step);
    if (!level_.MiniGameShown() && rooms)
      if (TZRGameRoom* room = rooms->GetCurrentRoom())
        if (room->IsCloseUp()) room->SwitchToPendingRoom();
  }
  if (rooms) rooms->Update(step);
  level_.Objects().Update(step);
  if (TZRGameInventory* inventory = level_.Inventory()) {
    inventory->SetOpen(CallHook(host.panel.caseOpen));
    inventory->Update(step);
  }
  CallHook(host.overlays.updateDialog, step);
  CallHook(host.overlays.updateTutorial, step);
  UpdateIntroState();
  RefreshCursorIfContextChanged();
  if (TWindowManager* manager = Manager()) manager->Invalidate();
}

bool TZRGameWindow::OnMouseDown(const TPoint& point)
{
  TakeFocus();
  SPlayHost& host = level_.Host();
  if (CallHook(host.overlays.tutorialMouseDown, point.x, point.y)) return false;
  if (TZRGameInventory* inventory = level_.Inventory())
    if (inventory->OnMouseDown(point.x, point.y)) return false;
  CallHook(host.overlays.miniGameMouseDown, point.x, point.y);
  CallHook(host.panel.onMouseDown, point.x, point.y);
  CallHook(host.overlays.dialogMouseDown, point.x, point.y);
  if (TZRGameRoomManager* rooms = level_.Rooms())
    if (level_.IsLoaded()) rooms->OnMouseDown(point.x, point.y);
  return false;
}

bool TZRGameWindow::OnMouseButton(const TPoint& point, int code)
{
  if (TZRGameInventory* inventory = level_.Inventory()) inventory->OnMouseButton(point.x, point.y, code);
  CallHook(level_.Host().overlays.miniGameMouseButton, point.x, point.y, code);
  return false;
}

bool TZRGameWindow::OnMouseUp(const TPoint& point)
{
  CallHook(level_.Host().overlays.miniGameMouseUp, point.x, point.y);
  return false;
}

bool TZRGameWindow::OnMouseMove(const TPoint& point)
{
  TakeFocus();
  pointer_ = point;
  pointerKnown_ = true;
  RouteMouseMove(point);
  cursorContext_ = CursorContext();
  return false;
}

void TZRGameWindow::RouteMouseMove(const TPoint& point)
{
  SPlayHost& host = level_.Host();
  TZRGameRoomManager* rooms = level_.Rooms();
  if (!level_.IsLoaded()) rooms = nullptr;
  if (level_.PanelState() == kPhoneState && rooms)
    if (TZRGameRoom* room = rooms->GetCurrentRoom()) room->SetPointer(point.x, point.y);
  CallHook(host.overlays.miniGameMouseMove, point.x, point.y);
  if (rooms) rooms->OnMouseMove(point.x, point.y);
  CallHook(host.panel.onMouseMove, point.x, point.y);
  CallHook(host.overlays.dialogMouseMove, point.x, point.y);
  CallHook(host.overlays.tutorialMouseMove, point.x, point.y);
  if (TZRGameInventory* inventory = level_.Inventory()) inventory->OnMouseMove(point.x, point.y);
  CallHook(host.applyCursor);
}

TZRGameWindow::SCursorContext TZRGameWindow::CursorContext()
{
  SCursorContext context;
  if (const TZRGameInventory* inventory = level_.Inventory()) context.selectedItem = inventory->Selected();
  context.dialogOpen = level_.DialogOpen();
  context.miniGameShown = level_.MiniGameShown();
  context.tutorialActive = level_.TutorialActive();
  context.panelState = level_.PanelState();
  if (const TZRGameRoomManager* rooms = level_.Rooms()) {
    context.roomMode = rooms->Mode();
    context.currentRoom = rooms->CurrentIndex();
    context.targetRoom = rooms->TargetIndex();
  }
  uint32_t digest = 2166136261u;
  for (const STask& task : level_.Logic().Tasks()) digest = (digest ^ task.state) * 16777619u;
  context.taskStates = digest;
  return context;
}

void TZRGameWindow::RefreshCursorIfContextChanged()
{
  if (!pointerKnown_) return;
  const SCursorContext context = CursorContext();
  if (context == cursorContext_) return;
  // The item used up, a conversation begun, the camera mode come, clicks blocked or free again:
  // the pointer has not moved, but what lies under it means something else now.
  cursorContext_ = context;
  RouteMouseMove(pointer_);
}

bool TZRGameWindow::OnKeyDown(int key, int)
{
  TWindowManager* manager = Manager();
  if (manager && GetParentModal() == manager->GetTopModal()) TakeFocus();
  if (key == kEscape) {
    const bool onTop = !manager || GetParentModal() == manager->GetTopModal();
    if (onTop) CallHook(level_.Host().showPauseWindow);
  }
  return false;
}

void TZRGameWindow::UpdateIntroState()
{
  sceneVisible_ = !level_.Host().sceneWaitsForIntro;
  if (sceneVisible_) return;
  TZRLevelLogic& logic = level_.Logic();
  const int count = logic.GetTaskCount();
  for (int k = 0; k < count; ++k) {
    const STask& task = logic.TaskAt(k);
    // A "StartIntro" that ends the file has no task after it to wait for (the loader logs it).
    const bool nextDone = k + 1 == count || logic.TaskAt(k + 1).state == kTaskDone;
    if (task.name == "StartIntro" && task.state == kTaskDone && nextDone) {
      sceneVisible_ = true;
      return;
    }
  }
}
