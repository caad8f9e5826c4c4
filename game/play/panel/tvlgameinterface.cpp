// The game's interface panel: states switched with a fade and a dial turn, the hint with its
// statistics, and the menu button that opens the pause window.
#include "game/play/panel/tvlgameinterface.h"

#include <algorithm>
#include <cmath>

#include "core/base/tclamp.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/panel/panelservices.h"
#include "game/play/panel/tvlgameinterfacestatecamera.h"
#include "game/play/panel/tvlgameinterfacestatetask.h"
#include "game/play/playconstants.h"

namespace {

constexpr float kTwoPi = 6.2831853071795864769f;
constexpr float kPi = 3.14159265358979323846f;

const TZRGameInterface::SButtonImages kGameButtons[TZRGameInterface::kButtons] = {
    {"assets/interface/buttons/hint", "assets/interface/buttons/hint"},
    {"assets/interface/buttons/notebook_small", "assets/interface/buttons/notebook_small_light"},
    {"assets/interface/buttons/camera", "assets/interface/buttons/camera_light"},
    {"assets/interface/buttons/ear", "assets/interface/buttons/ear_light"},
    {"assets/interface/buttons/menu_light", "assets/interface/buttons/menu_light"},
};
constexpr int kHintX = 892, kHintY = 68;
constexpr int kMenuX = 937, kMenuY = 736;
// A lit button (the pointer over it, or the current mode's) is drawn this much larger.
constexpr float kLitScale = 1.1f;
// The menu caption sits on the menu button.
constexpr int kCaptionRaise = 22, kCaptionVisibleHeight = 49;

}  // namespace

TVLGameInterface::TVLGameInterface(TZRLevel& level) : TZRGameInterface(level) {
  currentState_ = -1;
  requestedState_ = -1;
}

int TVLGameInterface::GameHintRecharge(int levelNumber) {
  return std::max(0, ClampToInt32(5000LL * levelNumber + 3000));
}

int TVLGameInterface::DialButtonOfState(int state) {
  switch (state) {
    case kTaskState: return kNotebookButton;
    case kCameraState: return kPhotoButton;
    case kBugsState: return kEarButton;
    default: return -1;
  }
}

void TVLGameInterface::PlaceDialButtons() {
  for (int i = kNotebookButton; i < kNotebookButton + kDialButtons; ++i) {
    // In float, not double: a button's pixel is this sum truncated, and a wider sum can truncate
    // to the next pixel at some turns, moving the buttons off where they have always stood.
    const float a = dialAngles_[i - kNotebookButton] + dialAngle_ + kPi;
    buttons_[i].centreX = dialCentreX_ + static_cast<int>(static_cast<float>(kDialRadius) * std::sin(a));
    buttons_[i].centreY = dialCentreY_ + static_cast<int>(static_cast<float>(kDialRadius) * std::cos(a));
  }
}

void TVLGameInterface::Load(int stage) {
  if (stage == 0) {
    // No state until the level selects the first; that one then comes without a fade.
    ResetPanel(-1);
    instantSwitch_ = true;
    dialTurning_ = 0;
    dialAngle_ = dialTarget_ = 0.0f;
    dialCentreX_ = kDialX;
    dialCentreY_ = kDialY;
    dialRadius_ = kDialRadius;
    for (int i = 0; i < kMenuButton; ++i) GrowIn(buttons_[i]);
    dialAngles_[0] = kTwoPi;
    dialAngles_[1] = kTwoPi / 3.0f;
    dialAngles_[2] = 2.0f * kTwoPi / 3.0f;
    TZRHudButton& menu = buttons_[kMenuButton];
    GrowIn(menu);
    LoadButtonImages(kGameButtons);
    buttons_[kHintButton].centreX = kHintX;
    buttons_[kHintButton].centreY = kHintY;
    menu.centreX = kMenuX;
    menu.centreY = kMenuY;
    PlaceDialButtons();
  } else if (stage == 1) {
    states_[kTaskState] = TVL_GameInterfaceStateTask::Create(level_);
    states_[kCameraState] = TVL_GameInterfaceStateCamera::Create(level_);
    states_[kBugsState] = TVL_GameInterfaceStateBugs::Create(level_);
    hintTimer_ = TAnimatedSprite::Create(0);
    hintTimer_->SetTexture(level_.LoadAnimation("interface/hint_timer.xml"));
    background_ = level_.LoadTexture("assets/interface/Back");
    ringImage_ = level_.LoadTexture("assets/interface/buttons/circle");
    InitStates();
    hintRecharge_ = GameHintRecharge(LevelNumber(CallHook(level_.Host().profileLevelName)));
    lastHintTime_ = Now() - static_cast<uint32_t>(hintRecharge_);
    // The caption's mark-up is written well formed: a colour by the font tag, closed in order.
    LoadMenuCaption("fonts/georgia.mvec", 36,
                    "<font color=\"ab9d79\"><b>" + CallHook(level_.Host().getString, TString("menu")) + "</b></font>",
                    TVec4(0.9529412f, 0.8156863f, 0.8156863f, 1.0f));
  }
}

void TVLGameInterface::TurnDial(int turning, int button) {
  if (button == -1) return;
  dialTurning_ = turning;
  if (dialAngle_ > kTwoPi) dialAngle_ -= kTwoPi;
  if (turning == 1 && IsDialButton(button)) {
    dialTarget_ = kTwoPi - dialAngles_[button - kNotebookButton];
    if (dialAngle_ > dialTarget_) dialTarget_ += kTwoPi;
  }
}

void TVLGameInterface::SelectState(int index) {
  if (RequestState(index)) TurnDial(1, DialButtonOfState(index));
}

void TVLGameInterface::Update(float dt) {
  if (instantSwitch_) {
    switchPhase_ = kSwitchFadingIn;
    stateAlpha_ = 0.0f;
    currentState_ = requestedState_;
    instantSwitch_ = false;
  } else {
    // A mode runs only while it is fading in or shown, and starts afresh when it comes.
    if (switchPhase_ == kSwitchFadingIn)
      if (TZRGameInterfaceStateRef state = GetState(currentState_)) state->Update(dt);
    if (StepStateFade(dt))
      if (TZRGameInterfaceStateRef state = GetState(currentState_)) state->Reset();
  }
  for (TZRHudButton& button : buttons_) button.UpdatePulse(dt);
  if (HintReady()) buttons_[kHintButton].enabledMark = 1;
  if (dialTurning_ == 1) {
    dialAngle_ = std::min(dialTarget_, dialAngle_ + kDialRate * dt);
    PlaceDialButtons();
  }
}

bool TVLGameInterface::HidesSide() const { return GetState(currentState_) && TZRGameInterface::HidesSide(); }

void TVLGameInterface::Draw() {
  TZRGameInterfaceStateRef state = GetState(currentState_);
  if (!state) return;
  DrawBackground();
  state->Draw(stateAlpha_);
  End2dGuard block;
  const int modeButton = DialButtonOfState(currentState_);
  for (int i = 0; i < kButtons; ++i) {
    TZRHudButton& b = buttons_[i];
    const float x = static_cast<float>(b.centreX), y = static_cast<float>(b.centreY);
    if (IsDialButton(i) && ringImage_) ringImage_->DrawAt(x, y, 1.0f, 1.0f, 0.0f, 0);
    if (b.hoverMark && b.enabledMark) {
      if (b.hoverImage) b.hoverImage->DrawAt(x, y, 1.0f, i == kMenuButton ? b.scale : kLitScale * b.scale, 0.0f, 0);
    } else if (i == modeButton) {
      if (b.hoverImage) b.hoverImage->DrawAt(x, y, 1.0f, kLitScale * b.scale, 0.0f, 0);
    } else if (i != kMenuButton) {
      if (b.normalImage) b.normalImage->DrawAt(x, y, 1.0f, b.scale, 0.0f, 0);
    }
    if (i == kHintButton && hintTimer_ && hintRecharge_ > 0) {
      const int elapsed = static_cast<int>(Now() - lastHintTime_);
      if (elapsed < hintRecharge_) {
        hintTimer_->SetCurrentFrame(
            static_cast<int>(static_cast<long long>(elapsed) * kHintTimerLastFrame / hintRecharge_));
        hintTimer_->Draw(TDrawParams(TVec2(x, y - 4.0f), 1.0f, 1.5f, 0), -1);
      }
    }
  }
  if (menuCaption_) {
    const TZRHudButton& menu = buttons_[kMenuButton];
    menuCaption_->Draw(TVec2(static_cast<float>(menu.centreX - kMenuCaptionWidth / 2),
                             static_cast<float>(menu.centreY - kCaptionRaise)),
                       kCaptionVisibleHeight, 1.0f, 0, 1.0f, nullptr);
  }
}

int TVLGameInterface::HitTestButtons(int x, int y) {
  for (int i = 0; i < kButtons; ++i) {
    const TZRHudButton& b = buttons_[i];
    if (!b.normalImage) continue;
    const long halfW = static_cast<unsigned>(b.normalImage->GetWidth()) / 2u;
    const long halfH = static_cast<unsigned>(b.normalImage->GetHeight()) / 2u;
    if (std::labs(static_cast<long>(b.centreX) - x) < halfW && std::labs(static_cast<long>(b.centreY) - y) < halfH) return i;
  }
  return -1;
}

bool TVLGameInterface::OnMouseDown(const TPlatformEvent& event) {
  TZRGameInterfaceStateRef state = GetState(currentState_);
  if (!state) return false;
  state->OnMouseDown(event);
  const int i = HitTestButtons(event.x, event.y);
  if (i == kHintButton && buttons_[kHintButton].enabledMark) {
    if (!level_.DialogOpen()) {
      const uint32_t now = Now();
      if (HintReady()) {
        if (level_.Rooms()) level_.Rooms()->UseHint();
        CountHintUse(now);
      }
      buttons_[kHintButton].bounceDirection = 0;
    }
  } else if (i == kMenuButton && buttons_[kMenuButton].enabledMark) {
    OnMenuClick(event);
  }
  return true;
}

void TVLGameInterface::OnMenuClick(const TPlatformEvent& event) {
  OpenPauseWindowOnMenu(event, "audio/sfx/menu_click.ogg");
}

bool TVLGameInterface::OnMouseMove(const TPlatformEvent& event) {
  TZRGameInterfaceStateRef state = GetState(currentState_);
  if (!state) return false;
  const int i = TrackPointer(event);
  for (int k : {static_cast<int>(kHintButton), static_cast<int>(kMenuButton)}) {
    TZRHudButton& b = buttons_[k];
    if (!b.enabledMark) continue;
    if (!b.hoverMark && i == k)
      PlayPanelEffect(level_.Host().panelServices,
                      k == kHintButton ? "audio/sfx/getabutton.ogg" : "audio/sfx/menu_focus.ogg");
    b.hoverMark = i == k ? 1 : 0;
  }
  return false;
}
