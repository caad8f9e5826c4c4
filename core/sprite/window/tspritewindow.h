// TSpriteWindow: a window that draws a sprite tree and redraws while the tree's animations play.
#pragma once

#include "core/sprite/tsprite.h"
#include "core/ui/twindow.h"

struct lua_State;

class TSpriteWindow : public TWindow {
 public:
  MG_WINDOW_CLASS(TSpriteWindow, TWindow)

  TSpriteWindow() = default;
  ~TSpriteWindow() override;

  // The tree is drawn with the window's top-left corner as its origin.
  void SetSprite(const TSpriteRef& root) { root_ = root; }
  const TSpriteRef& GetSprite() const { return root_; }

  void Draw() override;
  // Asks the window manager for a frame while an animated sprite of the tree plays.
  bool OnTaskAnimate() override;

 private:
  TSpriteRef root_;
  bool animating_ = false;
};

// "ShowAnimatedSprite"(animation, x, y[, function]) on a window script: an animated sprite in a
// window of the animation's size at (x, y) on the screen, playing the function (DoAnim by default).
void RegisterSpriteWindowFunctions(lua_State* L);
