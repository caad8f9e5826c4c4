// The telephone mode: keys that add to a bounded display, Delete, and Call, which plays its sound
// and then opens the phone conversation unless a mini-game is showing.
#include "game/play/panel/tzrgameinterfacestatephone.h"

#include <algorithm>

#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/panel/panelservices.h"
#include "game/play/playconstants.h"

namespace {

const char* const kPhoneDialog = "assets/levels/dialogs/dialog_phone.cfg";
using Phone = TZRGameInterfaceStatePhone;

// The keypad: three columns of dial keys, then Call and Delete side by side below them.
constexpr int kKeypadX = 860, kKeypadY = 130;
constexpr int kKeyColumns = 3, kKeyPitchX = 59, kKeyPitchY = 42;
// The row at 298 is 130 + 4 * 42, directly below the four rows of dial keys.
constexpr int kCallKeyX = 861, kDeleteKeyX = 950, kCallRowY = 298;
// The telephone's picture, its display text and the calling picture below the keypad.
constexpr unsigned kPhoneX = 861, kPhoneY = 88;
constexpr int kNumberX = 853, kNumberY = 95, kNumberPointSize = 20, kNumberVisibleHeight = 20;
constexpr unsigned kCallingX = 860, kCallingY = 329;
// A pressed key dips to this size and grows back.
constexpr float kKeyBounceRate = 6.0f;
// At a rate of 6 a key at full size needs 0.3 / 6 = 0.05 s to reach the dip and as long to grow
// back.
constexpr float kKeyDip = 0.7f;

// What key k adds to the display, and its sound.
const char* KeyCharacters(int key) {
  // The index is not the digit: key 0 adds "1" and key 10 adds "0". KeySound and the image names
  // follow the same order, so a change here must be made there too.
  static const char* const kAdds[Phone::kDialKeys] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  return key >= 0 && key < Phone::kDialKeys ? kAdds[key] : "";
}

TString KeySound(int key) {
  // Keys 0 to 8 play number1 to number9. Delete has no case of its own and takes the default.
  if (key >= 0 && key <= 8) return TString::Format("audio/sfx/number%d.ogg", key + 1);
  switch (key) {
    case 9: return "audio/sfx/numberstar.ogg";
    case 10: return "audio/sfx/number0.ogg";
    case 11: return "audio/sfx/numbersharp.ogg";
    case Phone::kCallKey: return "audio/sfx/numbercall.ogg";
    default: return "audio/sfx/numberdel.ogg";
  }
}

unsigned HalfOf(const TTextureRef& image, bool width) {
  // A missing image counts as size 0, so whatever is placed by it sits with its centre on the
  // corner. An odd size is rounded down: 103 gives 51.
  if (!image) return 0;
  return static_cast<unsigned>(width ? image->GetWidth() : image->GetHeight()) / 2u;
}

}  // namespace

std::shared_ptr<TZRGameInterfaceStatePhone> TZRGameInterfaceStatePhone::Create(TZRLevel& level, TString* dialledNumber) {
  return std::make_shared<TZRGameInterfaceStatePhone>(level, dialledNumber);
}

// The number's string belongs to the caller and must outlive this state. It may be null, in which
// case the dialled number is not passed on.
TZRGameInterfaceStatePhone::TZRGameInterfaceStatePhone(TZRLevel& level, TString* dialledNumber)
    : TZRGameInterfaceState(level), dialledNumber_(dialledNumber) {}

TZRGameInterfaceStatePhone::~TZRGameInterfaceStatePhone() = default;

void TZRGameInterfaceStatePhone::Init() {
  callChannel_ = -1;
  callLevel_ = callTarget_ = 0.0f;
  for (TZRHudButton& key : keys_) {
    // Keys start at size 0 with the bounce set to grow, so Update brings them in over about a
    // sixth of a second.
    key.scale = 0.0f;
    key.bounceDirection = 1;
    key.hoverMark = 0;
  }
  phoneImage_ = level_.LoadTexture("assets/interface/int_phone_12");
  callingImage_ = level_.LoadTexture("assets/interface/int_phone_15");
  callSprite_ = TAnimatedSprite::Create(0);
  callSprite_->SetTexture(level_.LoadAnimation("assets/interface/tel.xml"));
  numberText_.reset(TTextLayout::Create("", 150, 28, 0, "", 10, TVec4(0, 0, 0, 1)));
  if (numberText_) {
    numberText_->SetPointSize(kNumberPointSize);
    numberText_->SetColor(TVec4(1, 1, 1, 1));
    numberText_->SetFlags(TTextLayout::kHAlignCenter);
  }
  for (int k = 0; k < kKeys; ++k) {
    TZRHudButton& key = keys_[k];
    // Two digits are always written, so key 0 loads int_phone_00 and key 11 int_phone_11. The
    // hover image has the same name with an underscore added.
    const TString image =
        k < kDialKeys ? TString::Format("assets/Interface/int_phone_%.2d", k)
                      : TString(k == kCallKey ? "assets/interface/int_phone_14" : "assets/interface/int_phone_13");
    key.normalImage = level_.LoadTexture(image);
    key.hoverImage = level_.LoadTexture(image + "_");
    // The hover image's halves place the key for both of its images, so the picture does not shift
    // when the pointer enters.
    const int w = static_cast<int>(HalfOf(key.hoverImage, true)), h = static_cast<int>(HalfOf(key.hoverImage, false));
    if (k < kDialKeys) {
      // Key 4 is in column 1 of row 1: its corner is at 860 + 59 = 919 and 130 + 42 = 172, and the
      // halves are added to that.
      key.centreX = kKeypadX + kKeyPitchX * (k % kKeyColumns) + w;
      key.centreY = kKeypadY + kKeyPitchY * (k / kKeyColumns) + h;
    } else {
      key.centreX = (k == kCallKey ? kCallKeyX : kDeleteKeyX) + w;
      key.centreY = kCallRowY + h;
    }
    key.enabledMark = 1;
  }
}

TString TZRGameInterfaceStatePhone::DisplayText() const { return numberText_ ? numberText_->GetText() : TString(); }

// Each change of the display goes through here, so the limit holds everywhere. A thirteenth
// character is cut off again and leaves the text unchanged.
void TZRGameInterfaceStatePhone::SetDisplayText(const TString& text) {
  if (!numberText_) return;
  // The display holds a dozen bytes; the rest of a longer number is cut at once.
  numberText_->SetText(text.Length() > kDisplayBytes ? text.Substr(0, kDisplayBytes) : text);
}

// Moves the key bounces, then the call. A call raises its level to 1 in about 0.45 s, waits there
// for the sound to end, opens the conversation and sinks back to 0.
void TZRGameInterfaceStatePhone::Update(float dt) {
  for (TZRHudButton& key : keys_) {
    if (key.bounceDirection == 0) {
      key.scale -= kKeyBounceRate * dt;
      // A long step may overshoot the dip, so the size is set to it before the key turns to
      // growing.
      if (key.scale < kKeyDip) {
        key.scale = kKeyDip;
        key.bounceDirection = 1;
      }
    } else {
      key.scale = std::min(1.0f, key.scale + kKeyBounceRate * dt);
    }
  }
  // The min and max make the level land exactly on its target, which the comparison with 1.0f
  // below depends on.
  if (callLevel_ < callTarget_)
    callLevel_ = std::min(callTarget_, callLevel_ + kCallRate * dt);
  else if (callLevel_ > callTarget_)
    callLevel_ = std::max(callTarget_, callLevel_ - kCallRate * dt);
  if (callLevel_ == 1.0f && callTarget_ == 1.0f) {
    // The start count goes with the channel because the channel's number alone could not tell the
    // call's sound from a later one played on it. The keys have already been moved by now, so
    // returning here does not hold them up.
    if (PanelSoundStillPlays(level_.Host().panelServices, callChannel_, callStarts_)) return;
    callChannel_ = -1;
    // Lowering the target ends the wait, so this block runs once per call. While a mini-game
    // shows, the conversation is left out but the call still ends and the display is cleared.
    callTarget_ = 0.0f;
    if (!level_.MiniGameShown()) CallHook(level_.Host().overlays.startDialog, TString(kPhoneDialog), 0, false);
    SetDisplayText("");
  }
}

int TZRGameInterfaceStatePhone::HitTestKeys(int x, int y) const {
  // Where keys overlap, the one with the lowest index wins.
  for (int k = 0; k < kKeys; ++k)
    if (keys_[k].HitTest(x, y)) return k;
  return -1;
}

// Answers false even when a key was hit. The press only starts the key's dip here; Update carries
// it out.
bool TZRGameInterfaceStatePhone::OnMouseDown(const TPlatformEvent& event) {
  if (level_.TutorialActive()) return false;
  const int k = HitTestKeys(event.x, event.y);
  if (k < 0) return false;
  keys_[k].bounceDirection = 0;
  const TString text = DisplayText();
  if (k < kDialKeys) {
    SetDisplayText(text + KeyCharacters(k));
    PlayPanelEffect(level_.Host().panelServices, KeySound(k));
  } else if (k == kDeleteKey) {
    // The length is tested so that an empty display is never cut to a length of -1. The key's
    // sound plays either way.
    if (text.Length() > 0) SetDisplayText(text.Substr(0, text.Length() - 1));
    PlayPanelEffect(level_.Host().panelServices, KeySound(k));
  } else {
    callTarget_ = 1.0f;
    if (callSprite_) callSprite_->Play("DoAnim");
    // Kept now, because Update empties the display when the call ends. An empty display starts a
    // call as well.
    if (dialledNumber_) *dialledNumber_ = text;
    callChannel_ = PlayPanelEffect(level_.Host().panelServices, KeySound(k));
    // Read after the sound has begun, so that the count includes this start.
    callStarts_ = PanelChannelStarts(level_.Host().panelServices, callChannel_);
  }
  return false;
}

bool TZRGameInterfaceStatePhone::OnMouseMove(const TPlatformEvent& event) {
  if (level_.TutorialActive()) return false;
  CallHook(level_.Host().selectCursor, kCursorDefault);
  if (event.x <= kPlayFieldWidth) return false;
  const int k = HitTestKeys(event.x, event.y);
  for (int i = 0; i < kKeys; ++i) {
    // Tested before the mark is overwritten, so the sound plays once as the pointer enters a key
    // and not on each move over it.
    if (!keys_[i].hoverMark && i == k) PlayPanelEffect(level_.Host().panelServices, "audio/sfx/getabutton.ogg");
    keys_[i].hoverMark = i == k ? 1 : 0;
  }
  return false;
}

void TZRGameInterfaceStatePhone::Draw(float alpha) {
  End2dGuard block;
  if (phoneImage_)
    phoneImage_->DrawAt(static_cast<float>(kPhoneX + HalfOf(phoneImage_, true)),
                        static_cast<float>(kPhoneY + HalfOf(phoneImage_, false)), 1.0f, alpha, 0.0f, 0);
  // The number does not grow with the rest, so it waits until the panel is wholly in. The caller
  // has to pass exactly 1 for it to show.
  if (alpha == 1.0f && numberText_)
    numberText_->Draw(TVec2(kNumberX, kNumberY), kNumberVisibleHeight, 1.0f, 0, 1.0f, nullptr);
  for (const TZRHudButton& key : keys_) {
    const TTextureRef& image = key.hoverMark && key.hoverImage ? key.hoverImage : key.normalImage;
    if (image)
      image->DrawAt(static_cast<float>(key.centreX), static_cast<float>(key.centreY), 1.0f, alpha * key.scale, 0.0f, 0);
  }
  if (callingImage_) {
    const float x = static_cast<float>(kCallingX + HalfOf(callingImage_, true));
    const float y = static_cast<float>(kCallingY + HalfOf(callingImage_, false));
    // The call level sets how strongly the calling picture shows, so it is invisible without a
    // call, while its size follows the panel's fade.
    callingImage_->DrawAt(x, y, callLevel_, alpha, 0.0f, 0);
    if (callSprite_) callSprite_->Draw(TDrawParams(TVec2(x, y), callLevel_, alpha, 0), -1);
  }
}

void TZRGameInterfaceStatePhone::Release() {
  // The display text doubles as the sign that the state is set up, so a second Release does
  // nothing.
  if (!numberText_) return;
  numberText_.reset();
  // The sprite is shared, and dropping this reference alone would not end it if another holder
  // remained.
  if (callSprite_) callSprite_->Die();
  callSprite_.reset();
  phoneImage_.reset();
  callingImage_.reset();
}
