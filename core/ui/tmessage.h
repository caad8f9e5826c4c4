// TMessage: what windows and the window script tell each other, sent up the tree or posted to the manager.
#pragma once

#include <cstdint>

#include "core/base/tclassid.h"
#include "core/base/tstring.h"

class TWindow;

enum TMessageKind : int32_t {
  kGeneric = 0,
  kCloseWindow = 1,
  kDefaultAction = 2,
  kButtonPress = 3,
  kPressAnyKey = 4,
  kQuitNow = 5,
  kModalClosed = 6,
  kTextEditChanged = 7,
  kCommandOnly = 8,
  kSliderValChanged = 9,
  kSliderMouseUp = 10,
  kSliderPageUp = 11,
  kSliderPageDown = 12,
  kUserMessageBase = 1000,
};

// Whoever receives a message owns it: the window that handles it, the manager's queue, or the
// window script's queue.
class TMessage {
 public:
  TMessage(int32_t kind, const TString& name, TWindow* target = nullptr) : kind_(kind), name_(name)
  {
    SetTarget(target);
  }
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  static const char* ClassId() { return "TMessage"; }
  virtual const char* GetClassName() const { return "TMessage"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TMessage::ClassId; }
  virtual ~TMessage() = default;

  int32_t GetKind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }
  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }
  // None: the default receivers (the focus window, else the top modal).
  TWindow* GetTarget() const { return target_; }
  void SetTarget(TWindow* target);
  void CopyTargetFrom(const TMessage& other)
  {
    target_ = other.target_;
    targetSerial_ = other.targetSerial_;
  }
  // False when the message names a target window that no longer exists.
  bool IsTargetAlive() const;
  // The message a window is offered: the carried one for a script's wrapper, else this one.
  virtual TMessage* GetDeliveredMessage() { return this; }

 private:
  int32_t kind_;
  TString name_;
  TWindow* target_ = nullptr;
  uint32_t targetSerial_ = 0; // tells a window apart from a later one at the same address
};
