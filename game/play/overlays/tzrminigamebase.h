// TZRMiniGameBase: the interface of a full-screen mini-game that the mini-game manager starts by name,
// feeds with frame updates and the mouse, and ends when the game clears its running flag.
#pragma once

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "game/play/overlays/tzroverlayhost.h"

class TZRMiniGameBase {
 public:
  virtual ~TZRMiniGameBase() = default;

  // Starts playing with the part of the activation text after "=".
  virtual void Start(const TString& argument) { (void)argument; }
  // Frees what Start loaded.
  virtual void Release() {}
  virtual void Draw(float alpha) { (void)alpha; }
  virtual void Update(float step) { (void)step; }
  virtual bool OnMouseDown(const TPoint& point) { (void)point; return false; }
  virtual bool OnMouseMove(const TPoint& point) { (void)point; return false; }
  virtual bool OnMouseUp(const TPoint& point) { (void)point; return false; }
  // Other buttons and the wheel, codes as the platform's events give them.
  virtual bool OnMouseButton(int code, const TPoint& point) { (void)code; (void)point; return false; }

  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }
  bool IsRunning() const { return running_; }
  // The manager hands its hooks to every mini-game it holds.
  void SetHost(const TZROverlayHost& host) { host_ = host; }

 protected:
  TZRMiniGameBase() = default;

  TString name_;
  bool running_ = false;
  TZROverlayHost host_;
};
