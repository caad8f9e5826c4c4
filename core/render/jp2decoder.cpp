// JPEG-2000 decoding (JP2 files and bare code streams) through OpenJPEG over the framework's files.
#include <openjpeg.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/render/imagedecoder.h"

namespace {

struct Jpeg2000Codec {
  TJpeg2000Format format;
  OPJ_CODEC_FORMAT codec;
  const unsigned char* signature;
  size_t signatureLength;
};

const unsigned char kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const unsigned char kCodeStreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC then SIZ

const Jpeg2000Codec kCodecs[] = {
    {{"jp2", "jp2", "JPEG-2000 JP2 File Format Syntax (ISO/IEC 15444-1)"},
     OPJ_CODEC_JP2,
     kJp2Signature,
     sizeof kJp2Signature},
    {{"jpc", "jpc", "JPEG-2000 Code Stream Syntax (ISO/IEC 15444-1)"},
     OPJ_CODEC_J2K,
     kCodeStreamSignature,
     sizeof kCodeStreamSignature},
};

int g_registeredCount = 0;

// The registered format whose signature starts the file, else null.
const Jpeg2000Codec* DetectFormat(TFile* file) {
  unsigned char head[sizeof kJp2Signature] = {};
  const int count = file->Read(head, static_cast<int>(sizeof head));
  file->Seek(0, kSeekStart);
  for (int i = 0; i < g_registeredCount; ++i) {
    const Jpeg2000Codec& codec = kCodecs[i];
    if (count >= static_cast<int>(codec.signatureLength) &&
        std::memcmp(head, codec.signature, codec.signatureLength) == 0)
      return &codec;
  }
  return nullptr;
}

OPJ_SIZE_T ReadStream(void* buffer, OPJ_SIZE_T count, void* data) {
  auto* file = static_cast<TFile*>(data);
  const int wanted = count > static_cast<OPJ_SIZE_T>(INT_MAX) ? INT_MAX : static_cast<int>(count);
  const int got = file->Read(buffer, wanted);
  return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipStream(OPJ_OFF_T count, void* data) {
  auto* file = static_cast<TFile*>(data);
  const OPJ_OFF_T position = file->Tell();
  const OPJ_OFF_T target = position + count;
  if (position < 0 || target < 0 || target > file->Length()) return -1;
  file->Seek(static_cast<int>(target), kSeekStart);
  return count;
}

OPJ_BOOL SeekStream(OPJ_OFF_T offset, void* data) {
  auto* file = static_cast<TFile*>(data);
  if (offset < 0 || offset > file->Length()) return OPJ_FALSE;
  file->Seek(static_cast<int>(offset), kSeekStart);
  return OPJ_TRUE;
}

// The library's complaints, kept for the one log line of a failed load.
void OnOpenJpegError(const char* message, void* data) {
  auto* text = static_cast<std::string*>(data);
  if (text->empty()) {
    text->assign(message ? message : "");
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  }
}

void OnOpenJpegInfo(const char*, void*) {}

// A component the picture can use: decoded, full resolution, and of a precision we can scale.
bool IsReadable(const opj_image_comp_t* component, OPJ_UINT32 width, OPJ_UINT32 height) {
  return component && component->data && component->w == width && component->h == height && component->prec >= 1 &&
         component->prec <= 31;
}

// The sample scaled to 8 bits: shifted up from fewer bits, down from more.
uint8_t ToByte(OPJ_INT32 sample, OPJ_UINT32 precision) {
  const uint32_t value = static_cast<uint32_t>(sample);
  return static_cast<uint8_t>(precision <= 8 ? value << (8 - precision) : value >> (precision - 8));
}

void FillLane(uint8_t* bytes, int side, const opj_image_comp_t* component, int width, int height, int lane) {
  const OPJ_INT32* samples = component->data;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bytes[(static_cast<size_t>(y) * side + x) * 4 + lane] =
          ToByte(samples[static_cast<size_t>(y) * width + x], component->prec);
}

void FillPixels(const opj_image_t* picture, TDecodedImage& image) {
  const auto width = static_cast<OPJ_UINT32>(image.width);
  const auto height = static_cast<OPJ_UINT32>(image.height);
  const opj_image_comp_t* colour[3] = {};
  const opj_image_comp_t* opacity = nullptr;
  int colourCount = 0;
  for (OPJ_UINT32 i = 0; i < picture->numcomps; ++i) {
    const opj_image_comp_t* component = &picture->comps[i];
    if (component->alpha) {
      if (!opacity) opacity = component;
    } else if (colourCount < 3) {
      colour[colourCount++] = component;
    }
  }
  const bool grey = picture->color_space == OPJ_CLRSPC_GRAY ||
                    ((picture->color_space == OPJ_CLRSPC_UNSPECIFIED || picture->color_space == OPJ_CLRSPC_UNKNOWN) &&
                     colourCount < 3);

  auto* bytes = reinterpret_cast<uint8_t*>(image.pixels.get());
  const int side = image.side;
  if (grey) {
    if (IsReadable(colour[0], width, height)) {
      for (int lane = 0; lane < 3; ++lane) FillLane(bytes, side, colour[0], image.width, image.height, lane);
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) bytes[(static_cast<size_t>(y) * side + x) * 4 + 3] = 0xFF;
    }
  } else {
    // Red, green and blue land in bytes 2, 1 and 0.
    for (int c = 0; c < 3; ++c)
      if (IsReadable(colour[c], width, height)) FillLane(bytes, side, colour[c], image.width, image.height, 2 - c);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) bytes[(static_cast<size_t>(y) * side + x) * 4 + 3] = 0xFF;
  }
  image.alphaInUse = IsReadable(opacity, width, height);
  if (image.alphaInUse) FillLane(bytes, side, opacity, image.width, image.height, 3);

  // Repeat the edges into the margin so that filtering at the picture's border stays clean.
  uint32_t* pixels = image.pixels.get();
  for (int y = 0; y < image.height; ++y) {
    uint32_t* row = pixels + static_cast<size_t>(y) * side;
    for (int x = image.width; x < side; ++x) row[x] = row[image.width - 1];
  }
  const uint32_t* lastRow = pixels + static_cast<size_t>(image.height - 1) * side;
  for (int y = image.height; y < side; ++y)
    std::memcpy(pixels + static_cast<size_t>(y) * side, lastRow, sizeof(uint32_t) * side);
}

// The picture has at most red, green, blue and opacity; more components are never read.
constexpr OPJ_UINT32 kMaxComponents = 4;

// Samples the library will hold once decoded, over every component at its own resolution.
uint64_t SampleCount(const opj_image_t* picture) {
  uint64_t total = 0;
  for (OPJ_UINT32 i = 0; i < picture->numcomps; ++i)
    total += static_cast<uint64_t>(picture->comps[i].w) * static_cast<uint64_t>(picture->comps[i].h);
  return total;
}

// Four full planes of the largest picture the caller accepts.
uint64_t SampleBudget(int maxSide) {
  return uint64_t{kMaxComponents} * static_cast<uint64_t>(maxSide) * static_cast<uint64_t>(maxSide);
}

// Decodes an opened file; the caller closes it. On failure text says why.
bool DecodeJpeg2000(TFile* file, int maxSide, TDecodedImage& image, std::string& text) {
  const Jpeg2000Codec* format = DetectFormat(file);
  if (!format) {
    text = "unknown format";
    return false;
  }
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_codec_t* codec = opj_create_decompress(format->codec);
  opj_image_t* picture = nullptr;
  bool ok = false;
  if (stream && codec) {
    opj_stream_set_user_data(stream, file, nullptr);
    opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(file->Length()));
    opj_stream_set_read_function(stream, ReadStream);
    opj_stream_set_skip_function(stream, SkipStream);
    opj_stream_set_seek_function(stream, SeekStream);
    opj_set_error_handler(codec, OnOpenJpegError, &text);
    opj_set_warning_handler(codec, OnOpenJpegInfo, nullptr);
    opj_set_info_handler(codec, OnOpenJpegInfo, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Strict: a cut-off stream is an error, not a partly grey picture.
    ok = opj_setup_decoder(codec, &parameters) && opj_decoder_set_strict_mode(codec, OPJ_TRUE) &&
         opj_read_header(stream, codec, &picture);
    if (ok) {
      const OPJ_UINT32 width = picture->x1 > picture->x0 ? picture->x1 - picture->x0 : 0;
      const OPJ_UINT32 height = picture->y1 > picture->y0 ? picture->y1 - picture->y0 : 0;
      const auto limit = static_cast<OPJ_UINT32>(maxSide);
      if (picture->numcomps == 0 || width == 0 || height == 0 || width > limit || height > limit) {
        text = "bad image size " + std::to_string(width) + "x" + std::to_string(height) + " (at most " +
               std::to_string(maxSide) + " pixels)";
        ok = false;
      } else if (picture->numcomps > kMaxComponents) {
        // The library keeps a full plane of 32-bit samples per component: a few bytes of header can
        // otherwise ask for gigabytes.
        text = "too many components (" + std::to_string(picture->numcomps) + ", at most " +
               std::to_string(kMaxComponents) + ")";
        ok = false;
      } else if (const uint64_t samples = SampleCount(picture); samples > SampleBudget(maxSide)) {
        text = "decoded size too large (" + std::to_string(samples) + " samples)";
        ok = false;
      } else {
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.side = ImageSideFor(image.width, image.height, maxSide);
        ok = image.side > 0;
      }
    }
    ok = ok && opj_decode(codec, stream, picture) && opj_end_decompress(codec, stream);
    if (ok) {
      image.pixels.reset(NewImagePixels(image.side));
      if (image.pixels) {
        FillPixels(picture, image);
      } else {
        text = "out of memory";
        ok = false;
      }
    }
  }
  if (picture) opj_image_destroy(picture);
  if (codec) opj_destroy_codec(codec);
  if (stream) opj_stream_destroy(stream);
  if (!ok && text.empty()) text = "decoding failed";
  return ok;
}

}  // namespace

void RegisterJpeg2000Formats() { g_registeredCount = static_cast<int>(sizeof kCodecs / sizeof kCodecs[0]); }

void ClearJpeg2000Formats() { g_registeredCount = 0; }

int GetJpeg2000FormatCount() { return g_registeredCount; }

const TJpeg2000Format* GetJpeg2000Format(int index) {
  return index >= 0 && index < g_registeredCount ? &kCodecs[index].format : nullptr;
}

bool LoadJpeg2000Image(const char* fileName, TDecodedImage& image, int maxSide) {
  image.Reset();
  TFile file;
  if (!file.Open(fileName, kFileReadBinary)) {
    DebugLog("LoadJpeg2000Image: cannot open %s", fileName);
    return false;
  }
  std::string text;
  const bool ok = DecodeJpeg2000(&file, maxSide < kLargeImageSideLimit ? maxSide : kLargeImageSideLimit, image, text);
  file.Close();
  if (!ok) {
    image.Reset();
    DebugLog("LoadJpeg2000Image: cannot decode %s: %s", fileName, text.c_str());
  }
  return ok;
}
