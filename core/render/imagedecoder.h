// Image decoders (PNG, JPEG, JPEG-2000) into square power-of-two BGRA buffers for textures.
#pragma once

#include <cstdint>
#include <memory>

// Decoded pixels are zeroed memory from the system: a large block then costs no clearing, and pages
// the picture does not reach are never touched.
struct TImagePixelsFree {
  void operator()(uint32_t* p) const;
};
using TImagePixels = std::unique_ptr<uint32_t[], TImagePixelsFree>;

// One decoded picture. pixels holds side x side 32-bit pixels (bytes blue, green, red, alpha),
// rows side pixels apart, the picture in the top-left width x height corner.
struct TDecodedImage {
  TImagePixels pixels;
  int width = 0;
  int height = 0;
  int side = 0;
  // PNG and JPEG-2000 only: the picture has a real alpha channel.
  bool alphaInUse = false;

  void Reset() { *this = TDecodedImage(); }
};

// The largest side a texture may have without the large flag.
constexpr int kImageSideLimit = 1024;
// The largest side any decoder accepts, large textures included (64 MiB of pixels): a file
// cannot make us allocate more than this whatever its header claims.
constexpr int kLargeImageSideLimit = 4096;

// The smallest power of two not below the larger of width and height (1 for 1 x 1); 0 when a
// size is not positive or the side would exceed maxSide.
int ImageSideFor(int width, int height, int maxSide);

// A zero-filled side x side buffer for TDecodedImage::pixels (released with TImagePixelsFree), or null when memory is
// short or side is out of range. Raw, so that decoders may call it where libraries longjmp.
uint32_t* NewImagePixels(int side);

// Each returns false with a log line and an empty image when the file is missing, is not of
// its format, is damaged, or is larger than maxSide allows. Margins are zero, except that the
// JPEG-2000 decoder repeats each row's last pixel to the right and the last row downwards.
bool LoadPngImage(const char* fileName, TDecodedImage& image, int maxSide = kImageSideLimit);
bool LoadJpegImage(const char* fileName, TDecodedImage& image, int maxSide = kImageSideLimit);
bool LoadJpeg2000Image(const char* fileName, TDecodedImage& image, int maxSide = kImageSideLimit);

// The JPEG-2000 formats the decoder knows. Until RegisterJpeg2000Formats has run (once, at
// platform start-up) no JPEG-2000 file is recognised.
struct TJpeg2000Format {
  const char* name;  // "jp2", "jpc"
  const char* extension;
  const char* description;
};
void RegisterJpeg2000Formats();
void ClearJpeg2000Formats();
int GetJpeg2000FormatCount();
// Null outside 0 .. count - 1.
const TJpeg2000Format* GetJpeg2000Format(int index);
