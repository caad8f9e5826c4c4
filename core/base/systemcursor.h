// The built-in arrow cursor picture, registered as a memory file when no asset replaces it.
#pragma once

#include <cstdint>

inline constexpr const char* kSystemCursorName = "__systemcursor__.png";

// The 1,074-byte PNG.
const uint8_t* GetSystemCursorImage(uint32_t* length);
// Registers the picture under kSystemCursorName unless that name already resolves.
void RegisterSystemCursorImage();
