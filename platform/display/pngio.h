// PNG reading and writing of ARGB pictures and surfaces (headless frames, golden images).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdx {

class Surface;

// Writes width x height ARGB words as an RGBA PNG; false (with a log line on stderr) when it cannot.
bool WritePngArgb(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels);
// Any surface, converted to ARGB (formats without alpha come out opaque).
bool WriteSurfacePng(const Surface* surface, const std::string& path);
// Reads a PNG into ARGB words; false on a missing or malformed file.
bool ReadPngArgb(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);

}  // namespace pdx
