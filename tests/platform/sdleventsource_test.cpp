// SDL events in, window events out: keys as virtual keys with their extended flag, buttons, the wheel,
// text, and the window notices; on SDL's dummy video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "platform/window/eventsource.h"

namespace {

using plat::WindowEvent;
namespace vk = plat::vk;

class SdlEventSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!plat::SdlEventSource::StartVideo(&reason)) GTEST_SKIP() << "no SDL video: " << reason;
    started_ = true;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    if (started_) plat::SdlEventSource::StopVideo();
  }
  WindowEvent Through(const SDL_Event& e) {
    SDL_Event copy = e;
    EXPECT_EQ(SDL_PushEvent(&copy), 1);
    // SDL may hand a pushed event out only on the poll after one that found the queue empty.
    WindowEvent w;
    for (int tries = 0; tries < 3; ++tries)
      if (source.Poll(&w)) return w;
    w.type = WindowEvent::kNone;
    return w;
  }
  static SDL_Event Key(uint32_t type, SDL_Keycode key, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
  }

  plat::SdlEventSource source;
  bool started_ = false;
};

TEST_F(SdlEventSourceTest, KeysBecomeVirtualKeys) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    int vk;
    bool extended;
    int modifiers;
  } cases[] = {
      {SDLK_a, 0, 'A', false, 0},
      {SDLK_7, KMOD_LSHIFT, '7', false, WindowEvent::kShift},
      {SDLK_UP, 0, vk::kUp, true, 0},
      {SDLK_PAGEDOWN, KMOD_LCTRL, vk::kNext, true, WindowEvent::kControl},
      {SDLK_DELETE, 0, vk::kDelete, true, 0},
      {SDLK_KP_5, 0, vk::kNumpad0 + 5, false, 0},
      {SDLK_KP_ENTER, 0, vk::kReturn, true, 0},
      {SDLK_RETURN, KMOD_LALT, vk::kReturn, false, WindowEvent::kAlt},
      {SDLK_F1, 0, vk::kF1, false, 0},
      {SDLK_BACKQUOTE, 0, vk::kOem3, false, 0},
      {SDLK_ESCAPE, 0, vk::kEscape, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    const WindowEvent w = Through(Key(SDL_KEYDOWN, c.key, c.mod));
    EXPECT_EQ(w.type, WindowEvent::kKeyDown);
    EXPECT_EQ(w.key, c.vk);
    EXPECT_EQ(w.extended, c.extended);
    EXPECT_EQ(w.modifiers, c.modifiers);
  }
  EXPECT_EQ(Through(Key(SDL_KEYUP, SDLK_b)).type, WindowEvent::kKeyUp);
}

TEST_F(SdlEventSourceTest, PointerAndWindowEvents) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 5;
  e.button.y = 6;
  WindowEvent w = Through(e);
  EXPECT_EQ(w.type, WindowEvent::kButtonDown);
  EXPECT_EQ(w.button, WindowEvent::kRight);
  EXPECT_EQ(w.x, 5);

  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  w = Through(e);
  EXPECT_EQ(w.type, WindowEvent::kWheel);
  EXPECT_LT(w.wheel, 0);

  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "\xC3\xA9");
  w = Through(e);
  EXPECT_EQ(w.type, WindowEvent::kText);
  EXPECT_STREQ(w.text, "\xC3\xA9");

  struct Notice {
    uint8_t event;
    WindowEvent::Type type;
  } notices[] = {
      {SDL_WINDOWEVENT_CLOSE, WindowEvent::kClose},         {SDL_WINDOWEVENT_FOCUS_GAINED, WindowEvent::kFocusGained},
      {SDL_WINDOWEVENT_FOCUS_LOST, WindowEvent::kFocusLost}, {SDL_WINDOWEVENT_MINIMIZED, WindowEvent::kMinimised},
      {SDL_WINDOWEVENT_RESTORED, WindowEvent::kRestored},   {SDL_WINDOWEVENT_EXPOSED, WindowEvent::kExposed},
      {SDL_WINDOWEVENT_LEAVE, WindowEvent::kMouseLeave},
  };
  for (const Notice& n : notices) {
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = n.event;
    EXPECT_EQ(Through(e).type, n.type);
  }
  e = SDL_Event{};
  e.type = SDL_QUIT;
  EXPECT_EQ(Through(e).type, WindowEvent::kClose);
  // Nothing waits: no event.
  WindowEvent none;
  EXPECT_FALSE(source.Poll(&none));
}

TEST_F(SdlEventSourceTest, NoticesOfAWindowClosedSinceAreDropped) {
  // The display's window is made anew at a change between window and full screen: the old one's
  // focus loss comes after it is gone, and must not read as the program losing the focus.
  SDL_Window* old = SDL_CreateWindow("old", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  SDL_Window* now = SDL_CreateWindow("new", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_TRUE(old && now) << SDL_GetError();
  const uint32_t oldId = SDL_GetWindowID(old), nowId = SDL_GetWindowID(now);
  SDL_DestroyWindow(old);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  e.window.windowID = oldId;
  EXPECT_EQ(Through(e).type, WindowEvent::kNone);
  e.window.windowID = nowId;
  EXPECT_EQ(Through(e).type, WindowEvent::kFocusLost);
  SDL_DestroyWindow(now);
}

TEST_F(SdlEventSourceTest, ClipboardRoundTrip) {
  if (!source.SetClipboardText("Velmora \xC3\xA9")) GTEST_SKIP() << "no clipboard on this video driver";
  EXPECT_EQ(source.GetClipboardText(), "Velmora \xC3\xA9");
}

}  // namespace
