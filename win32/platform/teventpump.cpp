// The event pump: turns the main window's events and the notices the window collected into one
// TPlatformEvent per call, and does the idle work when nothing waits.
#include "win32/platform/teventpump.h"

#include <algorithm>
#include <cstring>

#include "core/base/tstring.h"

using plat::WindowEvent;

int32_t TranslateVirtualKey(int32_t key) {
  namespace vk = plat::vk;
  if (key >= vk::kNumpad0 && key <= vk::kNumpad0 + 9) return '0' + (key - vk::kNumpad0);
  switch (key) {
    case vk::kUp: return mgkey::kUp;
    case vk::kDown: return mgkey::kDown;
    case vk::kLeft: return mgkey::kLeft;
    case vk::kRight: return mgkey::kRight;
    case vk::kInsert: return mgkey::kInsert;
    case vk::kPrior: return mgkey::kPageUp;
    case vk::kNext: return mgkey::kPageDown;
    case vk::kDelete: return mgkey::kDelete;
    case vk::kMultiply: return '*';
    case vk::kAdd: case vk::kOemPlus: return '+';
    case vk::kSeparator: return '\n';
    case vk::kSubtract: case vk::kOemMinus: return '-';
    case vk::kDecimal: case vk::kOemPeriod: return '.';
    case vk::kDivide: case vk::kOem2: return '/';
    case vk::kOem1: return ';';
    case vk::kOemComma: return ',';
    case vk::kOem3: return 0x60;
    case vk::kOem4: return '[';
    case vk::kOem5: return '\\';
    case vk::kOem6: return ']';
    case vk::kOem7: return '\'';
    default: return key;
  }
}

void TEventPump::Make(TPlatformEvent* e, int kind, int x, int y, int data, int modifiers) {
  e->kind = kind;
  e->x = x;
  e->y = y;
  e->data = data;
  e->modifiers = modifiers;
}

void TEventPump::OnVisibilityChanged(bool visible) {
  if (visible == visible_) return;
  host_.SetSoundActive(visible);
  // Two changes before the pump looks cancel out.
  visibilityChanged_ = !visibilityChanged_;
  visible_ = visible;
}

void TEventPump::OnActivateApp(bool active) {
  if (active == active_) return;
  OnVisibilityChanged(active);
  active_ = active;
  activationChanged_ = true;
  host_.SetSoundActive(active);
  if (!active && host_.IsDisplayFullScreen()) parked_ = true;
  if (active) parked_ = false;
}

void TEventPump::OnPaint() {
  if (!host_.HasWindowManager()) return;
  host_.InvalidateWindows();
  repaintPending_ = true;
}

void TEventPump::NoteMouseActivate() {
  clickActivation_ = true;
  clickActivationTime_ = host_.GetTimer();
}

void TEventPump::GetEvent(TPlatformEvent* e) {
  if ((host_.IsPqHostMode() || host_.IsHosted()) && host_.IsHostWindowGone()) return Make(e, TPlatformEvent::kQuit);
  if (firstCall_) {
    firstCall_ = false;
    host_.SetGameStateInt("loadbroadcast", 0);
    host_.Sleep(500);
    host_.SetGameStateInt("sessionready", 0);
  }
  if (host_.IsInHostBreak()) {
    host_.Sleep(1);
    WindowEvent w;
    if (quitPosted_) return Make(e, TPlatformEvent::kQuit);
    if (source_.Poll(&w)) {
      TPlatformEvent ignored;
      Translate(w, &ignored);
    }
    return Make(e, TPlatformEvent::kNothing);
  }
  if (visibilityChanged_) {
    visibilityChanged_ = false;
    if (!visible_) host_.ResetWorkingCount();
    return Make(e, TPlatformEvent::kActivation, 0, 0, visible_ ? 1 : 0);
  }
  const bool deviceReady = host_.IsDeviceReady();
  if (!deviceReady && quitPosted_) return Make(e, TPlatformEvent::kQuit);
  if (!parked_ && visible_ && !deviceReady) {
    host_.RestoreDisplay();
    return Make(e, TPlatformEvent::kNothing);
  }
  if (displayResetPending_) {
    displayResetPending_ = false;
    return Make(e, TPlatformEvent::kDisplayRecreated);
  }
  if (repaintPending_) {
    repaintPending_ = false;
    Make(e, TPlatformEvent::kRepaint);
    if (!host_.IsDeviceReady() && !parked_) host_.RestoreDisplay();
    return;
  }
  if (activationChanged_) {
    activationChanged_ = false;
    return Make(e, TPlatformEvent::kActivation, 0, 0, active_ ? 1 : 0);
  }
  if (closeRequested_) {
    closeRequested_ = false;
    host_.CloseMovie();
    return Make(e, TPlatformEvent::kCloseRequested);
  }
  if (mouseLeftPending_) {
    mouseLeftPending_ = false;
    const TPoint p = host_.GetCursorPosition();
    return Make(e, TPlatformEvent::kMouseLeave, p.x, p.y);
  }
  if (!characters_.empty()) {
    const uint32_t c = characters_.front();
    characters_.pop_front();
    if (wide_) return Make(e, TPlatformEvent::kUnicodeChar, 0, 0, static_cast<int>(c));
    if (c < 256) return Make(e, TPlatformEvent::kChar, 0, 0, static_cast<int>(c));
    return Make(e, TPlatformEvent::kNothing);
  }
  WindowEvent w;
  if (source_.Poll(&w)) return Translate(w, e);
  if (quitPosted_) return Make(e, TPlatformEvent::kQuit);
  // A resting pointer: the desktop would send a hover notice, and tracking is armed again.
  if (hoverArmed_ && host_.GetTimer() - hoverStart_ >= kHoverTime) {
    hoverStart_ = host_.GetTimer();
    const TPoint p = host_.GetCursorPosition();
    return Make(e, TPlatformEvent::kMouseHover, p.x, p.y);
  }
  // Nothing waits: sleep until the next work is due or an event comes, whichever is first. An
  // event that ends the sleep is handed out now; the tick stays due at its time.
  if (ticked_) {
    const uint32_t now = host_.GetTimer();
    uint32_t due = host_.GetNextDueIn();
    // The desktop's hover notice is due too once the pointer rests.
    if (hoverArmed_) {
      const uint32_t rested = now - hoverStart_;
      due = std::min(due, rested >= kHoverTime ? 0 : kHoverTime - rested);
    }
    const uint32_t wait = TickWait(host_.GetTickInterval(), now - lastTick_, due);
    if (wait > 0) {
      host_.BeforeWait();
      ++waits_;
      source_.Wait(wait);
      if (source_.Poll(&w)) return Translate(w, e);
    }
  }
  ticked_ = true;
  lastTick_ = host_.GetTimer();
  host_.RunIdle();
  Make(e, TPlatformEvent::kTick);
}

uint32_t TEventPump::TickWait(uint32_t interval, uint32_t sinceTick, uint32_t dueIn) {
  // Work due at every tick (or a host that cannot tell) keeps the ticks an interval apart.
  if (dueIn == 0) return sinceTick < interval ? interval - sinceTick : 0;
  return std::min(dueIn, kLongestWait);
}

bool TEventPump::ClickFiltered(bool up) {
  bool filtered = false;
  if (clickActivation_ && !host_.IsMoviePlaying()) {
    filtered = host_.GetTimer() - clickActivationTime_ < kClickFilterTime;
    if (up) clickActivation_ = false;
  }
  return filtered || host_.IsMovieInputBlocked();
}

void TEventPump::QueueCharacter(uint32_t codePoint) { characters_.push_back(codePoint); }

void TEventPump::KeyDown(const WindowEvent& w, TPlatformEvent* e) {
  namespace vk = plat::vk;
  const int ext = w.extended ? TPlatformEvent::kExtended : 0;
  const int shiftCtrl = (w.modifiers & WindowEvent::kControl ? TPlatformEvent::kControl : 0) |
                        (w.modifiers & WindowEvent::kShift ? TPlatformEvent::kShift : 0);
  if (w.modifiers & WindowEvent::kAlt) {
    if (w.key == vk::kReturn) {
      if (host_.IsHosted() && !host_.IsPqHostMode()) return Make(e, TPlatformEvent::kNothing);
      const bool now = host_.ToggleFullScreen();
      return Make(e, TPlatformEvent::kFullScreenToggled, 0, 0, now ? 1 : 0);
    }
    if (w.key == vk::kF1) {
      host_.ToggleStatistics();
      return Make(e, TPlatformEvent::kNothing);
    }
    return Make(e, TPlatformEvent::kKeyDown, 0, 0, w.key, TPlatformEvent::kAlt | shiftCtrl | ext);
  }
  const int modifiers = shiftCtrl | ext;
  if (w.key == vk::kInsert && (modifiers & ~TPlatformEvent::kExtended) != TPlatformEvent::kShift)
    return Make(e, TPlatformEvent::kNothing);
  // These keys make characters on the desktop's keyboard translation but not in text input.
  if (!(w.modifiers & WindowEvent::kControl) &&
      (w.key == vk::kReturn || w.key == vk::kEscape || w.key == vk::kBack || w.key == vk::kTab))
    QueueCharacter(static_cast<uint32_t>(w.key));
  Make(e, TPlatformEvent::kKeyDown, 0, 0, TranslateVirtualKey(w.key), modifiers);
}

void TEventPump::Translate(const WindowEvent& w, TPlatformEvent* e) {
  const int mouseModifiers = (w.modifiers & WindowEvent::kShift ? TPlatformEvent::kShift : 0) |
                             (w.modifiers & WindowEvent::kControl ? TPlatformEvent::kControl : 0);
  switch (w.type) {
    case WindowEvent::kKeyDown:
      return KeyDown(w, e);
    case WindowEvent::kKeyUp: {
      const int modifiers = (w.modifiers & WindowEvent::kControl ? TPlatformEvent::kControl : 0) |
                            (w.modifiers & WindowEvent::kShift ? TPlatformEvent::kShift : 0) |
                            (w.extended ? TPlatformEvent::kExtended : 0);
      return Make(e, TPlatformEvent::kKeyUp, 0, 0, TranslateVirtualKey(w.key), modifiers);
    }
    case WindowEvent::kText: {
      for (const char* p = w.text; *p;) {
        const unsigned char lead = static_cast<unsigned char>(*p);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const uint32_t c = DecodeUtf8(p);
        if (c) QueueCharacter(c);
        for (int i = 0; i < length && *p; ++i) ++p;
      }
      return Make(e, TPlatformEvent::kNothing);
    }
    case WindowEvent::kMouseMove: {
      host_.OnMouseMoved(w.x, w.y);
      const TPoint p = host_.GetCursorPosition();
      if (!hoverArmed_) {
        hoverArmed_ = true;
      }
      hoverStart_ = host_.GetTimer();
      return Make(e, TPlatformEvent::kMouseMove, p.x, p.y);
    }
    case WindowEvent::kButtonDown:
    case WindowEvent::kButtonUp:
    case WindowEvent::kWheel: {
      const bool up = w.type == WindowEvent::kButtonUp;
      if (ClickFiltered(up)) return Make(e, TPlatformEvent::kNothing);
      const TPoint p = host_.GetCursorPosition();
      if (w.type == WindowEvent::kWheel)
        return Make(e, TPlatformEvent::kOtherButton, p.x, p.y,
                    w.wheel > 0 ? TPlatformEvent::kWheelForward : TPlatformEvent::kWheelBack, mouseModifiers);
      switch (w.button) {
        case WindowEvent::kLeft:
          return up ? Make(e, TPlatformEvent::kLeftUp, p.x, p.y)
                    : Make(e, TPlatformEvent::kLeftDown, p.x, p.y, 0, mouseModifiers);
        case WindowEvent::kRight:
          return up ? Make(e, TPlatformEvent::kOtherButton, p.x, p.y, TPlatformEvent::kRightUp)
                    : Make(e, TPlatformEvent::kOtherButton, p.x, p.y, TPlatformEvent::kRightDown, mouseModifiers);
        case WindowEvent::kMiddle:
          return up ? Make(e, TPlatformEvent::kOtherButton, p.x, p.y, TPlatformEvent::kMiddleUp)
                    : Make(e, TPlatformEvent::kOtherButton, p.x, p.y, TPlatformEvent::kMiddleDown, mouseModifiers);
        case WindowEvent::kExtra1:
        case WindowEvent::kExtra2:
          if (up) return Make(e, TPlatformEvent::kNothing);
          return Make(e, TPlatformEvent::kOtherButton, p.x, p.y,
                      w.button == WindowEvent::kExtra1 ? TPlatformEvent::kExtra1Down : TPlatformEvent::kExtra2Down);
        default:
          return Make(e, TPlatformEvent::kNothing);
      }
    }
    // The window procedure's notices: the event itself is nothing for the game; the flags it sets
    // are reported by the next calls.
    case WindowEvent::kMouseLeave:
      host_.OnMouseLeft();
      hoverArmed_ = false;
      mouseLeftPending_ = true;
      return Make(e, TPlatformEvent::kNothing);
    case WindowEvent::kFocusGained:
      if (!host_.IsHosted()) NoteMouseActivate();
      OnActivateApp(true);
      return Make(e, TPlatformEvent::kNothing);
    case WindowEvent::kFocusLost:
      OnActivateApp(false);
      return Make(e, TPlatformEvent::kNothing);
    case WindowEvent::kMinimised:
      OnVisibilityChanged(false);
      return Make(e, TPlatformEvent::kNothing);
    case WindowEvent::kRestored:
      OnVisibilityChanged(true);
      return Make(e, TPlatformEvent::kNothing);
    case WindowEvent::kExposed:
      hoverArmed_ = false;
      OnPaint();
      return Make(e, TPlatformEvent::kNothing);
    case WindowEvent::kClose:
      OnCloseRequest();
      return Make(e, TPlatformEvent::kNothing);
    default:
      return Make(e, TPlatformEvent::kNothing);
  }
}
