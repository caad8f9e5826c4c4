// A texture drawn stretched over a rectangle of the screen.
#pragma once

#include "core/render/ttexture.h"

// Nothing is drawn for an empty rectangle or a texture without pixels.
void DrawImageInRect(const TTextureRef& texture, float x, float y, float w, float h, float alpha);
