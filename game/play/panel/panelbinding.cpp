// The running level's panel hooks, filled from an interface panel.
#include "game/play/panel/panelbinding.h"

#include "game/play/level/tzrlevel.h"
#include "game/play/panel/tzrgameinterface.h"
#include "game/play/panel/tzrgameinterfacestatetask.h"

namespace {

TPlatformEvent MouseEvent(int kind, int x, int y) {
  TPlatformEvent event;
  event.kind = kind;
  event.x = x;
  event.y = y;
  return event;
}

std::shared_ptr<TZRGameInterfaceStateTask> TaskState(TZRGameInterface* panel) {
  return std::dynamic_pointer_cast<TZRGameInterfaceStateTask>(panel->GetState(kTaskState));
}

}  // namespace

void BindInterfacePanel(TZRLevel& level, TZRGameInterface* panel) {
  SPlayHost::SPanel& hooks = level.Host().panel;
  hooks = SPlayHost::SPanel{};
  if (!panel) return;
  hooks.load = [panel](int stage) { panel->Load(stage); };
  hooks.showState = [panel](int index) { panel->ShowState(index); };
  hooks.selectState = [panel](int index) { panel->SelectState(index); };
  hooks.stateIndex = [panel]() { return panel->CurrentState(); };
  hooks.caseOpen = [panel]() { return panel->caseOpen; };
  hooks.setCaseOpen = [panel](bool open) { panel->caseOpen = open; };
  hooks.caseShown = [panel]() { return panel->caseShown; };
  hooks.setCaseShown = [panel](bool shown) { panel->caseShown = shown; };
  hooks.release = [panel]() { panel->Release(); };
  hooks.update = [panel](float step) { panel->Update(step); };
  hooks.draw = [panel]() { panel->Draw(); };
  hooks.hidesSide = [panel]() { return panel->HidesSide(); };
  hooks.onMouseDown = [panel](int x, int y) { return panel->OnMouseDown(MouseEvent(TPlatformEvent::kLeftDown, x, y)); };
  hooks.onMouseMove = [panel](int x, int y) { return panel->OnMouseMove(MouseEvent(TPlatformEvent::kMouseMove, x, y)); };
  hooks.taskListHasEntries = [panel]() {
    const auto state = panel->GetState(kTaskState);
    return state && state->HasEntries() != 0;
  };
  hooks.confirmingFind = [panel]() {
    const auto state = panel->GetState(panel->CurrentState());
    return state && state->IsConfirmingFind();
  };
  hooks.taskMark = [panel](int task) {
    const auto state = TaskState(panel);
    return state ? static_cast<int>(state->TaskMark(task)) : 0;
  };
  hooks.setTaskMark = [panel](int task, int mark) {
    if (const auto state = TaskState(panel)) state->SetTaskMark(task, static_cast<uint8_t>(mark));
  };
}
