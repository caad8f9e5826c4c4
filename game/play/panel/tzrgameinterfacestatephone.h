// TZRGameInterfaceStatePhone: the base panel's telephone mode: a keypad of fourteen keys, a display
// of at most twelve bytes, and a call whose sound leads into the phone conversation.
#pragma once

#include <memory>

#include "core/render/textlayoutptr.h"
#include "core/render/ttexture.h"
#include "game/play/panel/tzrgameinterfacestate.h"
#include "game/play/panel/tzrhudbutton.h"

class TAnimatedSprite;
class TTextLayout;

class TZRGameInterfaceStatePhone : public TZRGameInterfaceState {
 public:
  static constexpr int kKeys = 14;
  // The keys that add to the display come first, in keypad order (1 to 9, *, 0, #).
  static constexpr int kDialKeys = 12;
  static constexpr int kCallKey = kDialKeys;
  static constexpr int kDeleteKey = kDialKeys + 1;
  static constexpr int kDisplayBytes = 12;
  static constexpr float kCallRate = 2.2f;

  static std::shared_ptr<TZRGameInterfaceStatePhone> Create(TZRLevel& level, TString* dialledNumber);
  TZRGameInterfaceStatePhone(TZRLevel& level, TString* dialledNumber);
  ~TZRGameInterfaceStatePhone() override;

  void Draw(float alpha) override;
  void Init() override;
  void Update(float dt) override;
  bool OnMouseDown(const TPlatformEvent& event) override;
  bool OnMouseMove(const TPlatformEvent& event) override;
  void Release() override;

  int HitTestKeys(int x, int y) const;

  TString DisplayText() const;
  float CallLevel() const { return callLevel_; }
  float CallTarget() const { return callTarget_; }
  int CallChannel() const { return callChannel_; }
  const TZRHudButton& Key(int i) const { return keys_[i]; }

 private:
  void SetDisplayText(const TString& text);

  TString* dialledNumber_;
  int callChannel_ = -1;
  uint32_t callStarts_ = 0;  // the channel's start count once the call sound began
  float callLevel_ = 0.0f;
  float callTarget_ = 0.0f;
  TextLayoutPtr numberText_;
  TTextureRef phoneImage_;
  TTextureRef callingImage_;
  std::shared_ptr<TAnimatedSprite> callSprite_;
  TZRHudButton keys_[kKeys];
};
