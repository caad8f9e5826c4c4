// TLayeredWindow: files its children under numbered layers and shows one layer (or all) at a time.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "core/ui/twindow.h"

// Script constant: every layer.
constexpr int32_t kAllLayers = -1;

class TLayeredWindow : public TWindow {
 public:
  explicit TLayeredWindow(uint32_t layerCount);
  MG_WINDOW_CLASS(TLayeredWindow, TWindow)

  // Files the child under the current layer (every layer while the current one is kAllLayers).
  bool AddChild(TWindow* child, bool activate) override;
  void RemoveChild(TWindow* child) override;

  // kAllLayers or an index below the layer count; other indices show nothing and file nothing.
  void SelectLayer(int32_t index);
  int32_t GetCurrentLayer() const { return current_; }
  uint32_t GetLayerCount() const { return static_cast<uint32_t>(layers_.size()); }
  // Not owning; empty for an index outside the layers.
  const std::list<TWindow*>& GetLayer(int32_t index) const;

 private:
  int32_t current_ = 0;
  std::vector<std::list<TWindow*>> layers_;
};
