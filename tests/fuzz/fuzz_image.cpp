// Fuzz target: arbitrary bytes as a PNG, a JPEG and a JPEG-2000 file, served as a memory file.
#include <cstddef>
#include <cstdint>

#include "core/base/resolvepath.h"
#include "core/render/imagedecoder.h"

namespace {

void Check(const TDecodedImage &image) {
  // A decoded picture fits its buffer; every pixel of the buffer is readable.
  if (image.width <= 0 || image.height <= 0 || image.width > image.side || image.height > image.side || !image.pixels)
    __builtin_trap();
  volatile uint32_t sink = image.pixels[static_cast<size_t>(image.side) * image.side - 1];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool registered = (RegisterJpeg2000Formats(), true);
  (void)registered;
  ClearAssetPaths();
  RegisterMemoryFile("fuzz/input.img", data, static_cast<uint32_t>(size));
  TDecodedImage image;
  if (LoadPngImage("fuzz/input.img", image)) Check(image);
  if (LoadJpegImage("fuzz/input.img", image)) Check(image);
  if (LoadJpeg2000Image("fuzz/input.img", image)) Check(image);
  ClearAssetPaths();
  return 0;
}
