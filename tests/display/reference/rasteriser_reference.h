// The oracle of the rasteriser's randomized tests: the drawing functions of platform/display/rasteriser.h
// as they were before the fast paths were reworked, on the same types.
#pragma once

#include "platform/display/rasteriser.h"

namespace pdx::raster::reference {

void MarkUniform(Texture& texture);
void DrawTriangle(const State& state, const Target& target, const Vertex& a, const Vertex& b, const Vertex& c);
void DrawLine(const State& state, const Target& target, const Vertex& a, const Vertex& b);
void DrawPoint(const State& state, const Target& target, const Vertex& a);
void DrawPrimitive(const State& state, const Target& target, uint32_t vertices, const Vertex* v);

}  // namespace pdx::raster::reference
