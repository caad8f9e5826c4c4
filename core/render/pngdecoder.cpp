// PNG decoding through libpng, reading through the framework's files.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/render/imagedecoder.h"

namespace {

// Everything a decode touches lives here, outside the function that calls setjmp: libpng
// leaves by longjmp, which must find no C++ object to destroy and no local it has changed.
struct PngDecodeContext {
  const char* fileName;
  int maxSide;
  TFile* file;
  png_structp png;
  png_infop info;
  uint32_t* pixels;  // side x side, handed to the caller on success
  png_bytep* rows;
  int width;
  int height;
  int side;
  bool alphaInUse;
  char message[160];
};

void ReadFromFile(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<PngDecodeContext*>(png_get_io_ptr(png));
  if (length > 0x7FFFFFFF || FileRead(context->file, data, static_cast<int>(length)) != static_cast<int>(length))
    png_error(png, "Read Error");
}

void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngDecodeContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

// Warnings (bad ancillary chunks and the like) do not stop a picture from loading.
void OnPngWarning(png_structp, png_const_charp) {}

// Runs with no C++ object in its frame; a libpng error returns here through setjmp.
bool RunPngDecode(PngDecodeContext* context) {
  png_structp png = context->png;
  png_infop info = context->info;
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, context, ReadFromFile);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (width > static_cast<png_uint_32>(context->maxSide) || height > static_cast<png_uint_32>(context->maxSide)) {
    std::snprintf(context->message, sizeof context->message, "image of %ux%u exceeds %d pixels",
                  static_cast<unsigned>(width), static_cast<unsigned>(height), context->maxSide);
    return false;
  }
  context->width = static_cast<int>(width);
  context->height = static_cast<int>(height);

  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (bitDepth < 8) png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  context->alphaInUse = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  double fileGamma = 0.0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  png_set_interlace_handling(png);

  png_read_update_info(png, info);
  int updatedType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) context->alphaInUse = (updatedType & PNG_COLOR_MASK_ALPHA) != 0;
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    std::snprintf(context->message, sizeof context->message, "unexpected row layout");
    return false;
  }

  context->side = ImageSideFor(context->width, context->height, context->maxSide);
  if (context->side == 0) {
    std::snprintf(context->message, sizeof context->message, "bad image size %ux%u", static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    return false;
  }
  const size_t rowLength = static_cast<size_t>(context->side);
  context->pixels = NewImagePixels(context->side);
  if (!context->pixels) png_error(png, "Visual PNG: out of memory");
  context->rows = static_cast<png_bytep*>(png_malloc_warn(png, sizeof(png_bytep) * height));
  if (!context->rows) png_error(png, "Visual PNG: out of memory");
  for (png_uint_32 row = 0; row < height; ++row)
    context->rows[row] = reinterpret_cast<png_bytep>(context->pixels + row * rowLength);

  png_read_image(png, context->rows);
  png_read_end(png, nullptr);
  return true;
}

bool DecodePng(const char* fileName, TDecodedImage& image, int maxSide) {
  image.Reset();
  PngDecodeContext context{};
  context.fileName = fileName;
  context.maxSide = maxSide < kLargeImageSideLimit ? maxSide : kLargeImageSideLimit;
  context.file = FileOpen(fileName, kFileReadBinary);
  if (!context.file) {
    DebugLog("LoadPngImage: cannot open %s", fileName);
    return false;
  }
  png_byte signature[8] = {};
  if (FileRead(context.file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    DebugLog("LoadPngImage: %s is not a PNG file", fileName);
    FileClose(context.file);
    return false;
  }

  bool ok = false;
  context.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  if (context.png) context.info = png_create_info_struct(context.png);
  if (context.png && context.info) {
    ok = RunPngDecode(&context);
  } else {
    std::snprintf(context.message, sizeof context.message, "out of memory");
  }

  if (context.rows) png_free(context.png, context.rows);
  png_destroy_read_struct(context.png ? &context.png : nullptr, context.info ? &context.info : nullptr, nullptr);
  FileClose(context.file);
  if (!ok) {
    TImagePixelsFree()(context.pixels);
    DebugLog("LoadPngImage: cannot decode %s: %s", fileName, context.message);
    return false;
  }
  image.pixels.reset(context.pixels);
  image.width = context.width;
  image.height = context.height;
  image.side = context.side;
  image.alphaInUse = context.alphaInUse;
  return true;
}

}  // namespace

bool LoadPngImage(const char* fileName, TDecodedImage& image, int maxSide) {
  return DecodePng(fileName, image, maxSide);
}
