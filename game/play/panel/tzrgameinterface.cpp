// The base interface panel: its button row, the case, the hint with its recharge and statistics,
// the state switch with its two-phase fade, and the routing of clicks and moves to the states.
#include "game/play/panel/tzrgameinterface.h"

#include <algorithm>

#include "core/base/tclamp.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrgameroom.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrminigamemanager.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/panel/panelservices.h"
#include "game/play/panel/tzrgameinterfacestatephone.h"
#include "game/play/panel/tzrgameinterfacestatetask.h"

namespace {

// Row i gives the images of button i, so the rows must stay in the order of the button constants,
// with the menu button last: the loops that stop at kMenuButton treat everything before it as the
// row above the case.
const TZRGameInterface::SButtonImages kBaseButtons[TZRGameInterface::kButtons] = {
    {"assets/interface/int_07", "assets/interface/int_07_"},
    {"assets/interface/int_09", "assets/interface/int_09_"},
    {"assets/interface/int_08", "assets/interface/int_08_"},
    {"assets/interface/int_10", "assets/interface/int_10_"},
    {"assets/interface/button_menu1", "assets/interface/button_menu2"},
};
constexpr int kMenuX = 954, kMenuY = 745;
constexpr int kCaseX = 979, kCaseY = 645;
// The hint and mode buttons in a row above the case.
constexpr int kButtonRowX = 861, kButtonRowY = 492, kButtonPitch = 44;
// The case shows ajar while the pointer is over it; its animation runs shut to open.
constexpr float kCaseAjar = 0.4f;
// Turns caseOpening, from 0 to 1, into an animation frame: ajar at 0.4 is frame 8, fully open is
// frame 20.
constexpr float kCaseFrames = 20.0f;
// The menu caption's height, and where it is drawn on the menu button.
constexpr int kCaptionHeight = 50, kCaptionVisibleHeight = 55, kCaptionRaise = 25;

}  // namespace

// Halves in whole pixels, so a width of 45 gives 22, and a missing image gives 0 so that callers
// can place things without testing for it.
float TZRGameInterface::HalfWidth(const TTextureRef& image) {
  return image ? static_cast<float>(static_cast<unsigned>(image->GetWidth()) / 2u) : 0.0f;
}

float TZRGameInterface::HalfHeight(const TTextureRef& image) {
  return image ? static_cast<float>(static_cast<unsigned>(image->GetHeight()) / 2u) : 0.0f;
}

void TZRGameInterface::LoadButtonImages(const SButtonImages (&table)[kButtons]) {
  for (int i = 0; i < kButtons; ++i) {
    buttons_[i].normalImage = level_.LoadTexture(table[i].normal);
    buttons_[i].hoverImage = level_.LoadTexture(table[i].hover);
  }
}

// Draw passes the scale of the row buttons on, so these start from nothing; the menu button is
// drawn at a fixed scale of 1 whatever is set here.
void TZRGameInterface::GrowIn(TZRHudButton& button) {
  button.scale = 0.0f;
  button.bounceDirection = 1;
  button.hoverMark = 0;
  button.enabledMark = 1;
}

TZRGameInterface::TZRGameInterface(TZRLevel& level) : level_(level) {}

TZRGameInterface::~TZRGameInterface() = default;

uint32_t TZRGameInterface::Now() const { return level_.Now(); }

// Cuts the first "level" out of the name and reads what is left as a number: "level12" gives 12.
int TZRGameInterface::LevelNumber(const TString& levelName) {
  TString rest = levelName;
  const int at = rest.Find("level");
  if (at >= 0) rest.Erase(at, 5);
  return rest.ToInt();
}

// One minute for level 1 and 21 seconds more for each level after it, so level 3 waits 102000 ms.
// The sum is made in 64 bits so that a huge level number cannot overflow, and numbers low enough
// to make it negative, such as -2, give 0.
int TZRGameInterface::BaseHintRecharge(int levelNumber) {
  const long long ms = 60000 + 21000 * (static_cast<long long>(levelNumber) - 1);
  return std::max(0, ClampToInt32(ms));
}

// Measured as the time since the last hint, so the answer holds across the timer's wrap.
bool TZRGameInterface::HintReady() const {
  // The cast relies on hintRecharge_ not being negative, which BaseHintRecharge ensures; a
  // negative value would turn into a wait of weeks.
  return Now() - lastHintTime_ >= static_cast<uint32_t>(hintRecharge_);
}

// Switches the hint button off and restarts the recharge from the caller's time; Update switches
// the button on again once HintReady holds.
void TZRGameInterface::CountHintUse(uint32_t now) {
  buttons_[kHintButton].enabledMark = 0;
  lastHintTime_ = now;
  level_.AddStat("HintsUsed", 1);
  // The text "0" means that no first hint has been recorded, so adding the time since the level's
  // start sets the value once, and later hints leave it alone.
  if (level_.GetStat("FirstHintTime") == TString("0"))
    level_.AddStat("FirstHintTime", static_cast<int>(now - level_.LevelStartTime()));
}

void TZRGameInterface::LoadMenuCaption(const char* font, int pointSize, const TString& markup, const TVec4& defaultColour) {
  menuCaption_.reset(TTextLayout::Create("", kMenuCaptionWidth, kCaptionHeight,
                                         TTextLayout::kHAlignCenter | TTextLayout::kVAlignCenter, font, pointSize,
                                         TVec4(0, 0, 0, 1)));
  if (!menuCaption_) return;
  menuCaption_->SetText(markup);
  menuCaption_->SetColor(defaultColour);
}

void TZRGameInterface::ResetPanel(int firstState) {
  caseOpening = caseAlpha = 0.0f;
  stateAlpha_ = 1.0f;
  locked_ = false;
  caseHovered = caseOpen = false;
  currentState_ = firstState;
  // Fading in at full alpha is the resting phase: StepStateFade holds alpha at 1 there, so the
  // first state shows at once, without a fade.
  switchPhase_ = kSwitchFadingIn;
  caseShown = true;
}

void TZRGameInterface::InitStates() {
  for (const TZRGameInterfaceStateRef& state : states_)
    if (state) state->Init();
}

// Loading is split in two, and stage 0 must come first: it resets the panel and places the button
// row, then stage 1 makes the states, sprites and caption. Other stage numbers do nothing.
void TZRGameInterface::Load(int stage) {
  if (stage == 0) {
    ResetPanel(kTaskState);
    LoadButtonImages(kBaseButtons);
    for (int i = 0; i < kMenuButton; ++i) {
      TZRHudButton& b = buttons_[i];
      GrowIn(b);
      // The constants give the left edge of the row and drawing wants centres, so half the hover
      // image is added. Button 2 has its left edge at 861 + 88 = 949.
      b.centreX = kButtonRowX + kButtonPitch * i + static_cast<int>(HalfWidth(b.hoverImage));
      b.centreY = kButtonRowY + static_cast<int>(HalfHeight(b.hoverImage));
    }
    buttons_[kMenuButton].centreX = kMenuX;
    buttons_[kMenuButton].centreY = kMenuY;
  } else if (stage == 1) {
    states_[kTaskState] = TZRGameInterfaceStateTask::Create(level_);
    states_[kCameraState] = TZRGameInterfaceStateCamera::Create(level_);
    states_[kPhoneState] = TZRGameInterfaceStatePhone::Create(level_, &dialledNumber_);
    caseSprite_ = TAnimatedSprite::Create(0);
    caseSprite_->SetTexture(level_.LoadAnimation("assets/interface/common/case.xml"));
    overlayImage_ = level_.LoadTexture("assets/interface/int_13");
    caseShadow_ = level_.LoadTexture("assets/interface/common/case_shadow");
    hintTimer_ = TAnimatedSprite::Create(0);
    hintTimer_->SetTexture(level_.LoadAnimation("interface/hint_timer.xml"));
    background_ = level_.LoadTexture("assets/interface/int_00");
    TZRHudButton& menu = buttons_[kMenuButton];
    GrowIn(menu);
    menu.centreX = kMenuX;
    menu.centreY = kMenuY;
    InitStates();
    hintRecharge_ = BaseHintRecharge(LevelNumber(CallHook(level_.Host().profileLevelName)));
    // Dates the last hint one whole recharge back, so the first hint is ready at once. If the
    // clock is still below the recharge the subtraction wraps, and HintReady's own subtraction
    // undoes it.
    lastHintTime_ = Now() - static_cast<uint32_t>(hintRecharge_);
    LoadMenuCaption("fonts/arial.mvec", 26,
                    "<outline size=\"2\" color=\"ab9d79\"><b>" + CallHook(level_.Host().getString, TString("menu")) +
                        "</b></outline>",
                    TVec4(0.06f, 0.06f, 0.01f, 0.9f));
  }
}

// Forces a state and holds it against the player's clicks; a negative index only lifts the hold.
// The lock has to be opened first, because RequestState refuses everything while it is set.
void TZRGameInterface::ShowState(int index) {
  locked_ = false;
  if (index >= 0) {
    SelectState(index);
    locked_ = true;
  }
}

// Answers null for an index out of range as well as for an empty slot, so one test of the result
// covers both.
TZRGameInterfaceStateRef TZRGameInterface::GetState(int index) const {
  return index >= 0 && index < kStates ? states_[index] : nullptr;
}

void TZRGameInterface::TrackMouse(int x, int y) {
  if (x < kPlayFieldWidth) {
    caseHovered = false;
    for (int i = 0; i < kMenuButton; ++i) buttons_[i].hoverMark = 0;
  }
  // All states are told the position, not just the current one, so a state that is switched to
  // later already has it.
  for (const TZRGameInterfaceStateRef& state : states_)
    if (state) state->SetMousePos(x, y);
}

void TZRGameInterface::SelectState(int index) { RequestState(index); }

// Answers whether the request was accepted. The change itself comes later, when StepStateFade has
// faded the old state out.
bool TZRGameInterface::RequestState(int index) {
  if (locked_ || !GetState(index)) return false;
  // Stored before the test for the current state, so that asking for the current state during a
  // fade to another one cancels that change: the fade runs out and the same state comes back.
  requestedState_ = index;
  if (index == currentState_) return true;
  // Update steps only the current state, so a camera about to come in gets one step of no length
  // here, and its pictures are rendered before the fade can show it.
  if (auto camera = std::dynamic_pointer_cast<TZRGameInterfaceStateCamera>(states_[index])) {
    camera->Update(0.0f);
    camera->RenderRoomSnapshot();
    camera->RenderSnapshot();
  }
  switchPhase_ = kSwitchFadingOut;
  return true;
}

// Answers true only on the step that swaps the states. Fading out starts from whatever alpha has
// been reached, so a switch in the middle of a fade in does not jump.
bool TZRGameInterface::StepStateFade(float dt) {
  if (switchPhase_ == kSwitchFadingIn) {
    stateAlpha_ = std::min(1.0f, stateAlpha_ + kStateFadeRate * dt);
    return false;
  }
  stateAlpha_ -= kStateFadeRate * dt;
  if (stateAlpha_ >= 0.0f) return false;
  stateAlpha_ = 0.0f;
  switchPhase_ = kSwitchFadingIn;
  currentState_ = requestedState_;
  return true;
}

void TZRGameInterface::Update(float dt) {
  caseAlpha = std::clamp(caseAlpha + (caseShown ? kCaseRate : -kCaseRate) * dt, 0.0f, 1.0f);
  // A case that is being hidden also shuts, and does not spring open when it is shown again.
  caseOpen = caseOpen && caseShown;
  // An open case runs to 1. A closing one falls at kCaseRate down to the ajar mark, then rests
  // there while the pointer is over it; otherwise it shuts at 1 per second, taking 0.4 s from
  // ajar.
  if (caseOpen) {
    caseOpening = std::min(1.0f, caseOpening + kCaseRate * dt);
  } else if (caseOpening > kCaseAjar) {
    caseOpening -= kCaseRate * dt;
  } else if (caseHovered) {
    caseOpening = std::min(kCaseAjar, caseOpening + kCaseRate * dt);
  } else {
    caseOpening = std::max(0.0f, caseOpening - dt);
  }
  // The state is stepped before the fade, so on the step that swaps them the old state gets the
  // update and the new one waits for the next.
  if (TZRGameInterfaceStateRef state = GetState(currentState_)) state->Update(dt);
  StepStateFade(dt);
  for (TZRHudButton& button : buttons_) button.UpdatePulse(dt);
  if (HintReady() && !buttons_[kHintButton].enabledMark) buttons_[kHintButton].enabledMark = 1;
}

void TZRGameInterface::DrawMenuButton() {
  buttons_[kMenuButton].Draw(1.0f, 1.0f);
  if (menuCaption_) {
    const int x = buttons_[kMenuButton].centreX, y = buttons_[kMenuButton].centreY;
    menuCaption_->Draw(TVec2(static_cast<float>(x - kMenuCaptionWidth / 2), static_cast<float>(y - kCaptionRaise)),
                       kCaptionVisibleHeight, 1.0f, 0, 1.0f, nullptr);
  }
}

void TZRGameInterface::DrawBackground() {
  End2dGuard block;
  if (background_)
    background_->DrawAt(kPlayFieldWidth + HalfWidth(background_), HalfHeight(background_), 1.0f, 1.0f, 0.0f, 0);
}

// True only when DrawBackground's picture covers everything right of the play field: it is opaque,
// at least as large as that side, and drawn with its left edge on kPlayFieldWidth.
bool TZRGameInterface::HidesSide() const {
  // Even sizes: the picture is drawn about its centre, so its edges then fall on whole pixels.
  return background_ && !background_->HasAlpha() && background_->GetWidth() >= kLogicalWidth - kPlayFieldWidth &&
         background_->GetHeight() >= kLogicalHeight && background_->GetWidth() % 2 == 0 &&
         background_->GetHeight() % 2 == 0;
}

// The order is the layering: background, state, buttons, case, and the overlay image on top of
// them all. Only the state follows the switch fade.
void TZRGameInterface::Draw() {
  DrawBackground();
  if (TZRGameInterfaceStateRef state = GetState(currentState_)) state->Draw(stateAlpha_);
  End2dGuard block;
  for (int i = 0; i < kMenuButton; ++i) {
    TZRHudButton& b = buttons_[i];
    b.Draw(1.0f, b.scale);
    if (i == kHintButton && hintTimer_) {
      const int elapsed = static_cast<int>(Now() - lastHintTime_);
      // The timer is drawn only while recharging. Halfway through, it shows the frame at half of
      // kHintTimerLastFrame; the product is made in 64 bits because milliseconds times frames can
      // pass 32.
      if (elapsed < hintRecharge_ && hintRecharge_ > 0) {
        hintTimer_->SetCurrentFrame(
            static_cast<int>(static_cast<long long>(elapsed) * kHintTimerLastFrame / hintRecharge_));
        hintTimer_->Draw(TDrawParams(TVec2(static_cast<float>(b.centreX), static_cast<float>(b.centreY)), 1.0f, b.scale, 0), -1);
      }
    }
  }
  DrawMenuButton();
  if (caseShadow_) caseShadow_->DrawAt(kCaseX, kCaseY, caseAlpha, 1.0f, 0.0f, 0);
  if (caseSprite_) {
    caseSprite_->SetCurrentFrame(static_cast<int>(caseOpening * kCaseFrames));
    caseSprite_->Draw(TDrawParams(TVec2(kCaseX, kCaseY), caseAlpha, 1.0f, 0), -1);
  }
  if (overlayImage_)
    overlayImage_->DrawAt(kPlayFieldWidth + HalfWidth(overlayImage_), HalfHeight(overlayImage_), 1.0f, 1.0f, 0.0f, 0);
}

// Where buttons overlap, the lowest index wins; -1 means that none was hit.
int TZRGameInterface::HitTestButtons(int x, int y) {
  for (int i = 0; i < kButtons; ++i)
    if (buttons_[i].HitTest(x, y)) return i;
  return -1;
}

// Answers false only when a mini-game covers the panel; otherwise the click counts as handled even
// if it hit nothing. The current state sees it before the buttons do.
bool TZRGameInterface::OnMouseDown(const TPlatformEvent& event) {
  if (level_.MiniGameCoversPanel()) return false;
  if (TZRGameInterfaceStateRef state = GetState(currentState_)) state->OnMouseDown(event);
  const int i = HitTestButtons(event.x, event.y);
  // Read after the state has had the click, so a dialog which that opened already blocks the
  // buttons below. The menu button alone ignores it.
  const bool dialogOpen = level_.DialogOpen();
  if (i >= 0 && buttons_[i].enabledMark) {
    PlayPanelEffect(level_.Host().panelServices, "audio/sfx/click.ogg");
    buttons_[i].bounceDirection = 0;
    switch (i) {
      case kHintButton: {
        if (dialogOpen) return true;
        const uint32_t now = Now();
        // UseHint is called only once the recharge is over, and a new recharge starts only if it
        // reports that a hint was given.
        if (HintReady() && level_.Rooms() && level_.Rooms()->UseHint()) {
          level_.Notify(TYPE_INT_HINT, TString());
          CountHintUse(now);
        }
        break;
      }
      case kTaskButton:
        if (dialogOpen) return true;
        SelectState(kTaskState);
        break;
      case kPhoneButton:
        if (dialogOpen) return true;
        level_.Notify(TYPE_INT_PHONE, TString());
        SelectState(kPhoneState);
        break;
      case kCameraButton: {
        if (dialogOpen) return true;
        TZRGameRoom* room = level_.Rooms() ? level_.Rooms()->GetCurrentRoom() : nullptr;
        // Without a current room, or in one that is not lit, the camera button clicks but changes
        // nothing.
        if (room && room->Darkness() == TZRGameRoom::kLit) {
          level_.Notify(TYPE_INT_PHOTO, TString());
          SelectState(kCameraState);
        }
        break;
      }
      default:
        OnMenuClick(event);
        break;
    }
  }
  if (!dialogOpen && kBagArea.Contains(event.x, event.y) && caseShown) {
    if (!caseOpen) PlayPanelEffect(level_.Host().panelServices, "audio/sfx/openbag.ogg");
    caseOpen = !caseOpen;
    level_.Notify(TYPE_CASE, TString());
  }
  return true;
}

void TZRGameInterface::OnMenuClick(const TPlatformEvent& event) { OpenPauseWindowOnMenu(event, "audio/sfx/click.ogg"); }

// Tests the button again itself, so it can be handed any click and acts only on one that hits the
// enabled menu button.
void TZRGameInterface::OpenPauseWindowOnMenu(const TPlatformEvent& event, const char* sound) {
  if (HitTestButtons(event.x, event.y) == kMenuButton && buttons_[kMenuButton].enabledMark) {
    PlayPanelEffect(level_.Host().panelServices, sound);
    CallHook(level_.Host().showPauseWindow);
  }
}

int TZRGameInterface::TrackPointer(const TPlatformEvent& event) {
  if (event.x > kPlayFieldWidth) CallHook(level_.Host().selectCursor, kCursorDefault);
  const int i = HitTestButtons(event.x, event.y);
  // The states get the new position before the current one handles the move, so its handler can
  // rely on it.
  TrackMouse(event.x, event.y);
  if (TZRGameInterfaceStateRef state = GetState(currentState_)) state->OnMouseMove(event);
  return i;
}

bool TZRGameInterface::OnMouseMove(const TPlatformEvent& event) {
  if (level_.MiniGameCoversPanel()) return false;
  const int i = TrackPointer(event);
  for (int k = 0; k < kButtons; ++k) buttons_[k].SetHover(i == k, level_.Host().panelServices);
  // Kept so that the sound plays only as the pointer enters the bag area, not on each move within
  // it.
  const bool wasHovered = caseHovered;
  caseHovered = kBagArea.Contains(event.x, event.y);
  if (!wasHovered && caseHovered && caseShown) PlayPanelEffect(level_.Host().panelServices, "audio/sfx/tobag.ogg");
  return false;
}

void TZRGameInterface::Release() {
  if (caseSprite_) {
    caseSprite_->Die();
    if (hintTimer_) hintTimer_->Die();
  }
  menuCaption_.reset();
  caseSprite_.reset();
  hintTimer_.reset();
  // The states are released but stay in their slots, so GetState still answers them until stage 1
  // of Load puts new ones there.
  for (const TZRGameInterfaceStateRef& state : states_)
    if (state) state->Release();
}
