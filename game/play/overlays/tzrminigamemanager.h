// TZRMiniGameManager: the registered mini-games by name, the one playing, and the fade of their layer
// over the play field.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "game/play/overlays/tzrminigamebase.h"
#include "game/play/overlays/tzroverlayhost.h"

class TZRMiniGameManager {
 public:
  // Longer activation texts are cut to this many bytes, at a character boundary.
  static constexpr int kMaxActivationBytes = 1023;
  static constexpr float kFadeRate = 2.0f;

  TZRMiniGameManager() = default;

  // The hooks for the manager and every mini-game it holds, now and later registered.
  void SetHost(const TZROverlayHost& host);
  // Draws the interface panel once more on top of the "Phone" mini-game.
  void SetPanelDrawer(std::function<void()> drawer) { panelDrawer_ = std::move(drawer); }

  void Register(const TString& name, const std::shared_ptr<TZRMiniGameBase>& game);
  // "Name=argument", or a bare name (which is then also the argument); instant shows it at once.
  void Activate(const TString& activationText, bool instant);
  void Update(float step);
  // Called twice a frame: with phoneLayer true below the conversation panel, false above the panel.
  void Draw(bool phoneLayer);
  // Forwarded to the playing mini-game while the layer is shown; never taken (always false).
  bool OnMouseDown(const TPoint& point);
  bool OnMouseMove(const TPoint& point);
  bool OnMouseUp(const TPoint& point);
  bool OnMouseButton(int code, const TPoint& point);
  void Reset();

  // The playing mini-game's name, else the last one's while it fades out, else empty.
  TString GetActiveName() const;
  TString GetActivationText() const { return activationText_; }
  float GetAlpha() const { return alpha_; }
  int GetActive() const { return active_; }
  int GetLast() const { return last_; }
  TZRMiniGameBase* GetPlaying() const;
  // The first registered mini-game of that name, null when none is.
  TZRMiniGameBase* Find(const TString& name) const;

 private:
  float alpha_ = 0.0f;
  TString activationText_;
  int active_ = -1;
  int last_ = -1;
  std::vector<std::shared_ptr<TZRMiniGameBase>> games_;
  TZROverlayHost host_;
  std::function<void()> panelDrawer_;
};

// Cuts text to at most maxBytes bytes without splitting a UTF-8 sequence.
TString CutUtf8(const TString& text, int maxBytes);
