// One input or window event of the main window in a neutral form: keys as Windows virtual-key
// codes, positions in window pixels, text as UTF-8.
#pragma once

#include <cstdint>

namespace plat {

struct WindowEvent {
  enum Type {
    kNone,
    kKeyDown,
    kKeyUp,
    kText,        // text: one or more UTF-8 characters typed
    kMouseMove,
    kButtonDown,  // button: kLeft..kExtra2
    kButtonUp,
    kWheel,       // wheel: positive away from the user
    kMouseLeave,
    kFocusGained,
    kFocusLost,
    kMinimised,
    kRestored,
    kExposed,
    kClose,       // the window's close box, or the session asks the program to end
  };
  enum Button { kLeft = 1, kMiddle = 2, kRight = 3, kExtra1 = 4, kExtra2 = 5 };
  enum Modifier { kShift = 1, kControl = 2, kAlt = 4 };

  Type type = kNone;
  int32_t key = 0;        // virtual-key code
  bool extended = false;  // the key sits outside the main block (arrows, navigation, keypad Enter)
  int32_t modifiers = 0;
  int32_t button = 0;
  int32_t wheel = 0;
  int32_t x = 0, y = 0;   // window pixels
  char text[32] = {};
};

// Windows virtual-key codes the mapping produces besides letters and digits (their upper-case codes).
namespace vk {
constexpr int32_t kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kMenu = 18, kPause = 19,
                  kCapital = 20, kEscape = 27, kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35, kHome = 36,
                  kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kInsert = 45, kDelete = 46, kNumpad0 = 96,
                  kMultiply = 106, kAdd = 107, kSeparator = 108, kSubtract = 109, kDecimal = 110,
                  kDivide = 111, kF1 = 112, kOem1 = 186, kOemPlus = 187, kOemComma = 188, kOemMinus = 189,
                  kOemPeriod = 190, kOem2 = 191, kOem3 = 192, kOem4 = 219, kOem5 = 220, kOem6 = 221, kOem7 = 222;
}  // namespace vk

// Where a window pixel lands in a frame shown letterboxed (the frame keeps its aspect, centred, with
// bars): frame pixels, possibly outside the frame over a bar.
void MapWindowToFrame(int x, int y, int windowWidth, int windowHeight, int frameWidth, int frameHeight, int* outX,
                      int* outY);

}  // namespace plat
