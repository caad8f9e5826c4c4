// SDL2's window, keyboard and mouse events turned into the neutral window events, with the
// clipboard and the pointer.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/window/eventsource.h"

namespace plat {
namespace {

int32_t Modifiers(uint16_t mod) {
  int32_t m = 0;
  if (mod & KMOD_SHIFT) m |= WindowEvent::kShift;
  if (mod & KMOD_CTRL) m |= WindowEvent::kControl;
  if (mod & KMOD_ALT) m |= WindowEvent::kAlt;
  return m;
}

// The virtual-key code of an SDL key, with whether it is an extended key; 0 for keys we do not pass.
int32_t VirtualKey(const SDL_Keysym& sym, bool* extended) {
  *extended = false;
  const SDL_Keycode k = sym.sym;
  if (k >= 'a' && k <= 'z') return static_cast<int32_t>(k - 'a' + 'A');
  if (k >= '0' && k <= '9') return static_cast<int32_t>(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return vk::kF1 + static_cast<int32_t>(k - SDLK_F1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return vk::kNumpad0 + 1 + static_cast<int32_t>(k - SDLK_KP_1);
  switch (k) {
    case SDLK_BACKSPACE: return vk::kBack;
    case SDLK_TAB: return vk::kTab;
    case SDLK_RETURN: return vk::kReturn;
    case SDLK_KP_ENTER: *extended = true; return vk::kReturn;
    case SDLK_ESCAPE: return vk::kEscape;
    case SDLK_SPACE: return vk::kSpace;
    case SDLK_PAUSE: return vk::kPause;
    case SDLK_CAPSLOCK: return vk::kCapital;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::kShift;
    case SDLK_LCTRL: return vk::kControl;
    case SDLK_RCTRL: *extended = true; return vk::kControl;
    case SDLK_LALT: return vk::kMenu;
    case SDLK_RALT: *extended = true; return vk::kMenu;
    case SDLK_PAGEUP: *extended = true; return vk::kPrior;
    case SDLK_PAGEDOWN: *extended = true; return vk::kNext;
    case SDLK_END: *extended = true; return vk::kEnd;
    case SDLK_HOME: *extended = true; return vk::kHome;
    case SDLK_LEFT: *extended = true; return vk::kLeft;
    case SDLK_UP: *extended = true; return vk::kUp;
    case SDLK_RIGHT: *extended = true; return vk::kRight;
    case SDLK_DOWN: *extended = true; return vk::kDown;
    case SDLK_INSERT: *extended = true; return vk::kInsert;
    case SDLK_DELETE: *extended = true; return vk::kDelete;
    case SDLK_KP_0: return vk::kNumpad0;
    case SDLK_KP_MULTIPLY: return vk::kMultiply;
    case SDLK_KP_PLUS: return vk::kAdd;
    case SDLK_KP_MINUS: return vk::kSubtract;
    case SDLK_KP_PERIOD: return vk::kDecimal;
    case SDLK_KP_DIVIDE: *extended = true; return vk::kDivide;
    case SDLK_SEMICOLON: return vk::kOem1;
    case SDLK_EQUALS: return vk::kOemPlus;
    case SDLK_COMMA: return vk::kOemComma;
    case SDLK_MINUS: return vk::kOemMinus;
    case SDLK_PERIOD: return vk::kOemPeriod;
    case SDLK_SLASH: return vk::kOem2;
    case SDLK_BACKQUOTE: return vk::kOem3;
    case SDLK_LEFTBRACKET: return vk::kOem4;
    case SDLK_BACKSLASH: return vk::kOem5;
    case SDLK_RIGHTBRACKET: return vk::kOem6;
    case SDLK_QUOTE: return vk::kOem7;
    default: return 0;
  }
}

int32_t Button(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return WindowEvent::kLeft;
    case SDL_BUTTON_MIDDLE: return WindowEvent::kMiddle;
    case SDL_BUTTON_RIGHT: return WindowEvent::kRight;
    case SDL_BUTTON_X1: return WindowEvent::kExtra1;
    case SDL_BUTTON_X2: return WindowEvent::kExtra2;
    default: return 0;
  }
}

SDL_Window* AnyWindow() {
  if (SDL_Window* w = SDL_GetMouseFocus()) return w;
  if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
  // A window nobody focused yet (a fresh window, a screen without a window manager) is still the
  // program's one window.
  for (Uint32 id = 1; id < 16; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

}  // namespace

bool SdlEventSource::StartVideo(std::string* reason) {
  // The window's close box is the game's to answer (it may ask first); SDL must not quit for it.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SIGTERM and SIGINT are the program's own (it saves and ends); SDL would make them a quit event,
  // which reads as the close box and asks the player first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (reason) *reason = SDL_GetError();
    return false;
  }
  SDL_StartTextInput();
  return true;
}

void SdlEventSource::StopVideo() {
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlEventSource::Inject(const WindowEvent& event) {
  injected_.push_back(event);
  // Wakes a wait; Poll skips the event itself.
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}

void SdlEventSource::Wake() {
  // SDL's queue takes events from any thread, and one ends a wait; Poll skips it.
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}

bool SdlEventSource::Poll(WindowEvent* out) {
  if (!injected_.empty()) {
    *out = injected_.front();
    injected_.pop_front();
    return true;
  }
  SDL_Event e;
  auto next = [this](SDL_Event* e) {
    if (!justWaited_) return SDL_PollEvent(e) == 1;
    if (SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return true;
    justWaited_ = false;
    return false;
  };
  while (next(&e)) {
    WindowEvent w;
    switch (e.type) {
      case SDL_QUIT:
        w.type = WindowEvent::kClose;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        w.key = VirtualKey(e.key.keysym, &w.extended);
        if (!w.key) continue;
        w.type = e.type == SDL_KEYDOWN ? WindowEvent::kKeyDown : WindowEvent::kKeyUp;
        w.modifiers = Modifiers(e.key.keysym.mod);
        break;
      case SDL_TEXTINPUT:
        w.type = WindowEvent::kText;
        std::memcpy(w.text, e.text.text, std::min(sizeof w.text - 1, std::strlen(e.text.text)));
        break;
      case SDL_MOUSEMOTION:
        w.type = WindowEvent::kMouseMove;
        w.x = e.motion.x;
        w.y = e.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        w.button = Button(e.button.button);
        if (!w.button) continue;
        w.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::kButtonDown : WindowEvent::kButtonUp;
        w.x = e.button.x;
        w.y = e.button.y;
        w.modifiers = Modifiers(static_cast<uint16_t>(SDL_GetModState()));
        break;
      case SDL_MOUSEWHEEL: {
        int dy = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        if (!dy) continue;
        w.type = WindowEvent::kWheel;
        w.wheel = dy;
        SDL_GetMouseState(&w.x, &w.y);
        w.modifiers = Modifiers(static_cast<uint16_t>(SDL_GetModState()));
        break;
      }
      case SDL_WINDOWEVENT:
        // A window closed since (the presenter makes a new one at each change of the display)
        // says nothing of the program's: its focus going must not read as the program left behind.
        if (e.window.windowID && !SDL_GetWindowFromID(e.window.windowID)) continue;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: w.type = WindowEvent::kClose; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: w.type = WindowEvent::kFocusGained; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: w.type = WindowEvent::kFocusLost; break;
          case SDL_WINDOWEVENT_MINIMIZED: w.type = WindowEvent::kMinimised; break;
          case SDL_WINDOWEVENT_RESTORED: w.type = WindowEvent::kRestored; break;
          case SDL_WINDOWEVENT_EXPOSED: w.type = WindowEvent::kExposed; break;
          case SDL_WINDOWEVENT_LEAVE: w.type = WindowEvent::kMouseLeave; break;
          default: continue;
        }
        break;
      default:
        continue;
    }
    *out = w;
    return true;
  }
  return false;
}

void SdlEventSource::Wait(uint32_t milliseconds) {
  SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds));
  justWaited_ = true;
}

bool SdlEventSource::GetMouse(int* x, int* y, int* width, int* height) {
  SDL_Window* window = AnyWindow();
  if (!window) return false;
  SDL_GetMouseState(x, y);
  SDL_GetWindowSize(window, width, height);
  return true;
}

void SdlEventSource::WarpMouse(int x, int y) {
  if (SDL_Window* window = AnyWindow()) SDL_WarpMouseInWindow(window, x, y);
}

void SdlEventSource::ShowSystemCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

bool SdlEventSource::SetClipboardText(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

std::string SdlEventSource::GetClipboardText() {
  if (!SDL_HasClipboardText()) return std::string();
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

}  // namespace plat
