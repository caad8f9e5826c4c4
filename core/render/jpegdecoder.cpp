// JPEG decoding through libjpeg, reading through the framework's files.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
// libjpeg's header needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/render/imagedecoder.h"

namespace {

constexpr int kSourceBufferSize = 4096;
constexpr long kDecoderMemoryLimit = 16777216;

// A fatal libjpeg error jumps back to the decode that is running instead of ending the process.
struct JpegErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  const char* fileName;
  // The file ended early and a made-up end marker stands in for the rest.
  bool insertedEnd;
  char message[JMSG_LENGTH_MAX];
};

struct JpegSource {
  jpeg_source_mgr base;
  TFile* file;
  bool startOfFile;
  JOCTET buffer[kSourceBufferSize];
};

// Everything a decode touches, kept outside the function that calls setjmp so that the
// longjmp finds no C++ object to destroy and no changed local.
struct JpegDecodeContext {
  int maxSide;
  jpeg_decompress_struct decompressor;
  JpegErrorManager error;
  JpegSource source;
  uint32_t* pixels;  // side x side, handed to the caller on success
  int width;
  int height;
  int side;
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, error->message);
  longjmp(error->jump, 1);
}

void OnJpegMessage(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  DebugLog("LoadJpegImage: %s: %s", error->fileName, text);
}

// Warnings go to the log, the first of each decode only. Compressed data that runs into the
// made-up end marker means pixels are missing: that picture is refused, not shown half grey.
void OnJpegEmit(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  if (error->insertedEnd && error->base.msg_code == JWRN_HIT_MARKER) {
    error->base.msg_code = JWRN_JPEG_EOF;
    (*error->base.error_exit)(info);
  }
  if (error->base.num_warnings++ == 0) (*error->base.output_message)(info);
}

void InitSource(j_decompress_ptr info) { reinterpret_cast<JpegSource*>(info->src)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  int count = FileRead(source->file, source->buffer, kSourceBufferSize);
  if (count <= 0) {
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    reinterpret_cast<JpegErrorManager*>(info->err)->insertedEnd = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->base.next_input_byte = source->buffer;
  source->base.bytes_in_buffer = static_cast<size_t>(count);
  source->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    (*source->fill_input_buffer)(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Runs with no C++ object in its frame; a libjpeg error returns here through setjmp.
bool RunJpegDecode(JpegDecodeContext* context) {
  j_decompress_ptr info = &context->decompressor;
  if (setjmp(context->error.jump)) return false;

  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = kDecoderMemoryLimit;
  info->src = &context->source.base;
  jpeg_read_header(info, TRUE);

  context->width = static_cast<int>(info->image_width);
  context->height = static_cast<int>(info->image_height);
  context->side = ImageSideFor(context->width, context->height, context->maxSide);
  if (context->side == 0) {
    std::snprintf(context->error.message, sizeof context->error.message, "image of %ux%u exceeds %d pixels",
                  info->image_width, info->image_height, context->maxSide);
    return false;
  }
  info->out_color_space = JCS_EXT_BGRA;  // blue, green, red, 255; grey spreads to all three
  context->pixels = NewImagePixels(context->side);
  if (!context->pixels) {
    std::snprintf(context->error.message, sizeof context->error.message, "out of memory");
    return false;
  }

  jpeg_start_decompress(info);
  if (static_cast<int>(info->output_width) != context->width ||
      static_cast<int>(info->output_height) != context->height || info->output_components != 4) {
    std::snprintf(context->error.message, sizeof context->error.message, "unexpected output layout");
    return false;
  }
  while (info->output_scanline < info->output_height) {
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(context->pixels + static_cast<size_t>(info->output_scanline) * context->side);
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

bool LoadJpegImage(const char* fileName, TDecodedImage& image, int maxSide) {
  image.Reset();
  TFile* file = FileOpen(fileName, kFileReadBinary);
  if (!file) {
    DebugLog("LoadJpegImage: cannot open %s", fileName);
    return false;
  }
  auto context = std::make_unique<JpegDecodeContext>();
  context->maxSide = maxSide < kLargeImageSideLimit ? maxSide : kLargeImageSideLimit;
  context->decompressor.err = jpeg_std_error(&context->error.base);
  context->error.base.error_exit = OnJpegError;
  context->error.base.output_message = OnJpegMessage;
  context->error.base.emit_message = OnJpegEmit;
  context->error.fileName = fileName;
  context->source.file = file;
  context->source.base.init_source = InitSource;
  context->source.base.fill_input_buffer = FillInputBuffer;
  context->source.base.skip_input_data = SkipInputData;
  context->source.base.resync_to_restart = jpeg_resync_to_restart;
  context->source.base.term_source = TermSource;

  const bool ok = RunJpegDecode(context.get());
  jpeg_destroy_decompress(&context->decompressor);
  FileClose(file);
  if (ok) {
    image.pixels.reset(context->pixels);
    image.width = context->width;
    image.height = context->height;
    image.side = context->side;
  } else {
    TImagePixelsFree()(context->pixels);
    DebugLog("LoadJpegImage: cannot decode %s: %s", fileName, context->error.message);
  }
  return ok;
}
