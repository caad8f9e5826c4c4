// One input or window event as the platform's event pump hands it to the game and the window manager.
#pragma once

#include <cstdint>

struct TPlatformEvent {
  enum EKind : int32_t {
    kTick = 1,           // no message was waiting; idle work done
    kNothing = 2,        // nothing for the game
    kCloseRequested = 3, // the user asked to close the window
    kQuit = 4,
    kLeftDown = 5,
    kOtherButton = 6,    // data: EButton
    kLeftUp = 7,
    kMouseMove = 8,
    kMouseLeave = 9,     // left the window, or the capture went elsewhere
    kMouseHover = 10,
    kKeyDown = 11,       // data: framework key code
    kKeyUp = 12,
    kChar = 13,          // data: an 8-bit character
    kUnicodeChar = 14,   // data: a code point, surrogate pairs joined
    kRepaint = 15,
    kDisplayRecreated = 17,
    kActivation = 18,    // data 1 active or restored, 0 inactive or minimised
    kFullScreenToggled = 19, // Alt+Enter; data 1 when now full screen
  };
  // Data of kOtherButton.
  enum EButton : int32_t {
    kRightUp = 0,
    kRightDown = 1,
    kMiddleUp = 2,
    kMiddleDown = 3,
    kExtra1Down = 4,
    kExtra2Down = 5,
    kWheelForward = 6,
    kWheelBack = 7,
  };
  // Modifier bits.
  enum : int32_t { kShift = 1, kControl = 2, kAlt = 4, kExtended = 8 };

  int32_t kind = kNothing;
  int32_t data = 0;
  int32_t x = 0; // game coordinates
  int32_t y = 0;
  int32_t modifiers = 0;
};

// Framework key codes: letters and digits are their upper-case character codes.
namespace mgkey {
constexpr int32_t kEnter = 13;
constexpr int32_t kEscape = 27;
constexpr int32_t kTab = 9;
constexpr int32_t kBackspace = 8;
constexpr int32_t kUp = -128;
constexpr int32_t kDown = -127;
constexpr int32_t kLeft = -126;
constexpr int32_t kRight = -125;
constexpr int32_t kInsert = -124;
constexpr int32_t kPageUp = -123;
constexpr int32_t kPageDown = -122;
constexpr int32_t kDelete = -1;
} // namespace mgkey
