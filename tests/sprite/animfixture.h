// Animation and mesh files made by the tests: the chunk and XML forms, PNG frame sheets, memory files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tstring.h"
#include "platform/display/pngio.h"

namespace animfixture {

using Bytes = std::vector<uint8_t>;

struct Anchor {
  std::string name;
  int x = 0, y = 0;
};

// Tests fill this positionally, as in Frame{10, 10, 20 * i, 0, 20, 20, ...}, so the order of the
// fields is part of its interface.
struct Frame {
  int regx = 0, regy = 0, x = 0, y = 0, w = 0, h = 0;
  float alpha = 1.0f;
  float xform[6] = {-10000000.0f, 0, 0, 0, 0, 0};
  std::string name;
  std::vector<Anchor> anchors;
};

// Little-endian writer of the chunk form.
class Writer {
 public:
  Writer& Tag(const char* tag)
  {
    // Copies exactly four bytes with no length or terminator, so a tag must have at least four
    // characters.
    bytes.insert(bytes.end(), tag, tag + 4);
    return *this;
  }
  Writer& Int(int32_t v)
  {
    // The shifts work on the unsigned value, which keeps negative numbers well defined; 0x01020304
    // goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Writer& Float(float f)
  {
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is written as
    // 00 00 80 3F.
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Int(v);
  }
  Writer& Short(uint16_t v)
  {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Writer& String(const std::string& s)
  {
    // The byte count goes first and no terminator follows, so an empty string is four zero bytes.
    Int(static_cast<int32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Bytes bytes;
};

// The chunk form; a script of nullptr leaves "SCRP" out.
inline Bytes MakeAnm(int version, const std::vector<Frame>& frames, const char* script, const std::string& image,
                     const std::string& mask = "")
{
  Writer w;
  w.Tag("ANIM").Int(0).Int(version).String("walk").String("studio");
  w.Tag("IMGN").Int(1).Int(2).Int(128).Int(64);
  // Version 1 differs in two places: it has these four extra integers, and its frames carry no
  // alpha, so Frame::alpha is dropped there.
  if (version == 1)
    w.Int(9).Int(9).Int(9).Int(9);
  w.String(image).String(mask);
  w.Tag("FRMS").Int(static_cast<int32_t>(frames.size()));
  for (const Frame& f : frames) {
    w.Int(f.regx).Int(f.regy).Int(f.x).Int(f.y).Int(f.w).Int(f.h);
    if (version > 1)
      w.Float(f.alpha);
    for (float v : f.xform)
      w.Float(v);
    w.String(f.name).Int(static_cast<int32_t>(f.anchors.size()));
    for (const Anchor& a : f.anchors)
      w.Int(a.x).Int(a.y).String(a.name);
  }
  // Tests the pointer and not the length: "" still writes the tag, followed by a zero length.
  if (script)
    w.Tag("SCRP").String(script);
  return w.bytes;
}

// ARGB pixels (rows packed) encoded as PNG.
inline Bytes MakePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
  // The process id keeps test processes running side by side off each other's file. Calls within
  // one process share the name, so they must not overlap.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("mg_sprite_sheet_" + std::to_string(getpid()) + ".png");
  EXPECT_TRUE(pdx::WritePngArgb(path.string(), width, height, pixels.data()));
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// A sheet of solid colour, encoded as PNG.
inline Bytes MakePng(uint32_t width, uint32_t height, uint32_t argb)
{
  // Widening the width first makes the product a size_t, not a 32-bit value that could wrap.
  return MakePng(width, height, std::vector<uint32_t>(size_t(width) * height, argb));
}

// Serves blocks as memory files; forgets them when it goes.
class MemoryFiles {
 public:
  ~MemoryFiles()
  {
    // Runs before the members are destroyed, so each path is removed while its block still exists.
    for (const std::string& name : names_)
      RemoveAssetPath(TString(name.c_str()).ToLower());
  }
  void Add(const std::string& name, Bytes bytes)
  {
    // Registration gets a raw pointer into the stored block, so a block must stay unchanged once
    // added. The size is read from the stored copy too, because the parameter has been moved from.
    blocks_.push_back(std::move(bytes));
    names_.push_back(name);
    RegisterMemoryFile(name.c_str(), blocks_.back().data(), static_cast<uint32_t>(blocks_.back().size()));
  }
  void Add(const std::string& name, const std::string& text) { Add(name, Bytes(text.begin(), text.end())); }

 private:
  std::deque<Bytes> blocks_;
  std::deque<std::string> names_;
};

}  // namespace animfixture
