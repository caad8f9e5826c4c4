// TButton: the push, toggle and radio button; one image layer per state, sounds, an action and press messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/script/tluafunction.h"
#include "core/ui/tlayeredwindow.h"

class TButton : public TLayeredWindow {
 public:
  enum : int { kPush = 0, kToggle = 1, kRadio = 2 };
  enum : int { kStateNormal = 0, kStatePressed = 1, kStateRollover = 2, kStateJustPressed = 3 };
  enum : uint8_t { kSendToParent = 1, kOn = 2, kClose = 4, kDefault = 8, kCancel = 0x10 };

  // What a press runs.
  class Action {
   public:
    virtual ~Action() = default;
    virtual void Run(TButton* button) = 0;
  };
  // A script command, handed to the window script with a kCommandOnly message.
  class LuaAction : public Action {
   public:
    explicit LuaAction(std::unique_ptr<TLuaFunction> function) : function_(std::move(function)) {}
    void Run(TButton* button) override;
    TLuaFunction* GetFunction() const { return function_.get(); }

   private:
    std::unique_ptr<TLuaFunction> function_;
  };

  // The sound system fills these at start-up; without them buttons stay silent. load gets the
  // name as the style gives it (a "?group=" suffix included) and returns an opaque handle, empty
  // when the sound cannot be had; play plays a handle once.
  struct TSoundHooks {
    std::function<std::shared_ptr<void>(const TString& name)> load;
    std::function<void(const std::shared_ptr<void>& sound)> play;
  };
  static void SetSoundHooks(TSoundHooks hooks);

  TButton();
  ~TButton() override;
  MG_WINDOW_CLASS(TButton, TLayeredWindow)

  // Factory of the window type "Button".
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TButton::Create; }

  bool OnActivate() override;
  void Init(const TWindowStyle& style) override;
  void PostInit(const TWindowStyle& style) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  // The three operations a button adds. Press: false when the button is gone from the top modal.
  virtual bool Press();
  virtual void ShowState(int newState, int previousState);
  virtual void SetState(int state);

  // Posts the press messages and runs the action; true when the action took the button out of
  // the window tree (the button may be deleted by then: the caller must not touch it).
  bool SendPressMessages();
  void SetToggleState(bool on);
  bool GetToggleState() const { return (options_ & kOn) != 0; }
  void SetAction(std::unique_ptr<Action> action);
  Action* GetAction() const { return action_.get(); }
  TString GetLabel();
  void SetLabel(const TString& text);
  // The descendant text window named "label", or null.
  TWindow* FindLabel();
  bool IsOffButton(const TPoint& point);

  int GetType() const { return type_; }
  void SetType(int type) { type_ = type; }
  int GetState() const { return state_; }
  uint8_t GetOptions() const { return options_; }
  void SetOptions(uint8_t options) { options_ = options; }
  int GetMaskWidth() const { return maskWidth_; }
  int GetMaskHeight() const { return maskHeight_; }
  // Copies the texture's pixels as the hit mask; an empty texture or a failed lock leaves none.
  void SetMask(const std::shared_ptr<class TTexture>& texture);

 private:
  void PlaySound(int index);

  int type_ = kPush;
  int state_ = kStateNormal;
  uint8_t options_ = 0;
  std::unique_ptr<Action> action_;
  std::shared_ptr<void> sounds_[3];
  std::vector<uint32_t> mask_;
  int maskWidth_ = 0;
  int maskHeight_ = 0;
};

// Finds the visible default and cancel buttons of a layer (a later match replaces an earlier one).
class FindDefault : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
  TButton* defaultButton = nullptr;
  TButton* cancelButton = nullptr;
};
