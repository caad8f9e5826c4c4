// TMOD_MainMenu: the native part of the main menu: the menu music, smoke and dust effects, and
// the lamp, lit or off with a light spot that follows the pointer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/render/ttexture.h"
#include "core/ui/twindow.h"
#include "game/gameconstants.h"

class TFxSprite;

// The lamp-off light spot for a pointer position: the spot's side and the four dark rectangles
// (x, y, w, h) around it.
struct SLightSpot {
  int side = 0;     // across, in pixels
  float scale = 0;  // what the mask pictures are scaled by to be that wide
  int half = 0;     // the dark begins this far from the pointer
  std::array<std::array<int, 4>, 4> dark{};
};
SLightSpot ComputeLightSpot(int maskWidth, int x, int y);

class TMOD_MainMenu : public TWindow {
 public:
  // Started as the menu opens, and again when its script asks.
  static constexpr const char* kMenuMusic = "audio/snd_tracks/menu.ogg";
  // The lamp's switch plate, a button the menu's script places; the hand shows over it.
  static constexpr const char* kLampSwitch = "lampswitch";
  // Lit: the lamp's light and the dust in it; off: the menu dark but for a spot that follows the
  // pointer.
  enum ELamp : int { kLampOff = 0, kLampLit = 1 };

  TMOD_MainMenu();
  ~TMOD_MainMenu() override;
  MG_WINDOW_CLASS(TMOD_MainMenu, TWindow)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TMOD_MainMenu::Create; }
  // Asked on every tick while the menu's script waits: tells the player, once per run, that there
  // is no sound device. The game's window type sets it; unset, nothing is told.
  void SetNoSoundNotice(std::function<void()> notice) { noSoundNotice_ = std::move(notice); }

  void Init(const TWindowStyle& style) override;
  void PostInit(const TWindowStyle& style) override;
  void Draw() override;
  void PostDraw() override;
  bool OnTaskAnimate() override;
  bool OnMouseDown(const TPoint&) override { return false; }
  bool OnMouseMove(const TPoint& point) override;

  void SwitchLight() { lamp_ = lamp_ == kLampOff ? kLampLit : kLampOff; }
  void SetWelcomeName();
  void SetPaused(bool on) { paused_ = on; }
  bool IsPaused() const { return paused_; }
  ELamp GetLamp() const { return lamp_; }
  TPoint GetPointer() const { return pointer_; }
  // How many times the menu's animation has asked for a frame (its effects stepped, the lamp switched).
  uint32_t GetRedrawCount() const { return redraws_; }

 private:
  // The menu's script globals, bound to this window while it lives (tmodmainmenufunctions.cpp).
  void BindScriptFunctions();
  bool IsOverLampSwitch(const TPoint& point);

  std::function<void()> noSoundNotice_;
  ELamp lamp_ = kLampLit;
  bool paused_ = false;
  TTextureRef mask2_, mask3_, black2_;
  TPoint pointer_{kLogicalWidth, kLogicalHeight};
  std::shared_ptr<TFxSprite> smoke_;
  std::array<std::shared_ptr<TFxSprite>, 7> dust_;
  TTextureRef lampLight_;
  // What the last frame asked for showed: the effects' step count and the lamp.
  uint32_t drawnSteps_ = UINT32_MAX;
  ELamp drawnLamp_ = kLampLit;
  uint32_t redraws_ = 0;
};
