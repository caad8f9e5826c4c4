// TLayeredWindow: files its children under numbered layers and shows one layer (or all) at a time.
#include "core/ui/tlayeredwindow.h"

#include "core/ui/twindowmanager.h"

namespace {
// Keeps a list of child pointers for each layer beside the base window's own children. New
// children are filed under the layer that is current when they arrive, so a layer is selected
// before its windows are added. Switching layers hides the children, then sets the visible flag
// again on those in the chosen list.
const std::list<TWindow*> kNoLayer;
}

TLayeredWindow::TLayeredWindow(uint32_t layerCount) : layers_(layerCount) {}

bool TLayeredWindow::AddChild(TWindow* child, bool activate)
{
  if (!TWindow::AddChild(child, activate)) return false;
  if (current_ == kAllLayers) {
    for (auto& layer : layers_) {
      // Removing before pushing keeps a child that is added twice from being listed twice.
      layer.remove(child);
      layer.push_front(child);
    }
  } else if (current_ >= 0 && static_cast<size_t>(current_) < layers_.size()) {
    layers_[current_].remove(child);
    layers_[current_].push_front(child);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child)
{
  TWindow::RemoveChild(child);
  for (auto& layer : layers_) layer.remove(child);
}

const std::list<TWindow*>& TLayeredWindow::GetLayer(int32_t index) const
{
  if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return kNoLayer;
  return layers_[index];
}

void TLayeredWindow::SelectLayer(int32_t index)
{
  if (index == current_) return;
  current_ = index;
  TWindowClearFlags hide(~kWindowVisible, false);
  VisitChildren(hide);
  for (TWindow* child : GetLayer(index == kAllLayers ? 0 : index))
    child->SetFlags(child->GetFlags() | kWindowVisible);
  if (TWindowManager* wm = GetWindowManager()) wm->Invalidate();
}
