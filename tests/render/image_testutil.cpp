// Makes the decoders' test files in memory with the same libraries' encoders.
#include "image_testutil.h"

#include <cstdio>
#include <cstring>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>

#include "core/base/resolvepath.h"

namespace imagetest {

namespace {

// Builds PNG, JPEG and JPEG-2000 files in memory with libpng, libjpeg and OpenJPEG, and serves
// byte blocks to the loaders under logical names. libpng appends to a byte vector through a
// callback, libjpeg fills a buffer that it allocates itself, and OpenJPEG writes into a Sink that
// can seek. ReferenceDecodeJpeg goes the other way and gives tests an independent result to
// compare with. Broken input is taken for a mistake in the test: library errors end the process
// instead of being returned.
void AppendPng(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but with a null function libpng would use its default, which takes the
// io pointer for a FILE.
void FlushPng(png_structp) {}

int ChannelsOf(int colorType) {
  switch (colorType) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

// A memory file for OpenJPEG's encoder, which seeks back to patch box lengths.
struct Sink {
  Bytes data;
  // May lie before the end of data after a seek; the next write then overwrites what is there.
  size_t position = 0;
};

// Grows the data only when the write runs past its end: with 100 bytes stored and position 0,
// writing 4 bytes replaces the first four and the size stays 100.
OPJ_SIZE_T WriteSink(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->data.size() < sink->position + count) sink->data.resize(sink->position + count);
  std::memcpy(sink->data.data() + sink->position, buffer, count);
  sink->position += count;
  return count;
}

// Skipping past the end fills the gap with zeros, so data always reaches at least to position.
OPJ_OFF_T SkipSink(OPJ_OFF_T count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  sink->position += static_cast<size_t>(count);
  if (sink->data.size() < sink->position) sink->data.resize(sink->position);
  return count;
}

// The offset is absolute, counted from the start of the file.
OPJ_BOOL SeekSink(OPJ_OFF_T offset, void* user) {
  auto* sink = static_cast<Sink*>(user);
  sink->position = static_cast<size_t>(offset);
  if (sink->data.size() < sink->position) sink->data.resize(sink->position);
  return OPJ_TRUE;
}

void QuietOpenJpeg(const char*, void*) {}

}  // namespace

// Clears every registered path, not just its own, so two of these alive together would disturb
// each other. It runs before the members are destroyed, so no path outlives its bytes.
MemoryFiles::~MemoryFiles() { ClearAssetPaths(); }

const char* MemoryFiles::Serve(const std::string& name, Bytes bytes) {
  files_.push_back(std::move(bytes));
  files_.back().reserve(1);  // an empty file still needs an address
  RegisterMemoryFile(name.c_str(), files_.back().data(), static_cast<uint32_t>(files_.back().size()));
  // A deque leaves its elements in place when it grows at the end. In a vector, growth would move
  // short names and break the pointers returned earlier.
  names_.push_back(name);
  return names_.back().c_str();
}

Bytes EncodePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this setjmp, so a failure in any later png call also
  // ends in the abort.
  if (!png || !info || setjmp(png_jmpbuf(png))) std::abort();  // the test's own spec is broken
  png_set_write_fn(png, &out, AppendPng, FlushPng);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // The bound drops an incomplete triple at the end.
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
    palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!spec.transparency.empty()) {
    // A palette picture takes one alpha per entry, and entries beyond the list stay opaque. Other
    // types take a single key colour.
    if (spec.colorType == 3) {
      png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    } else {
      png_color_16 key{};
      // Joins two big-endian bytes, so {0, 1, 0, 2, 0, 3} gives the key 1, 2, 3. A grey key needs
      // two bytes and an RGB key six.
      auto word = [&](size_t i) {
        return static_cast<png_uint_16>(spec.transparency[i] << 8 | spec.transparency[i + 1]);
      };
      if (spec.colorType == 0) {
        key.gray = word(0);
      } else {
        key.red = word(0);
        key.green = word(2);
        key.blue = word(4);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  if (spec.gamma > 0) png_set_gAMA(png, info, spec.gamma);
  // Rounds up to whole bytes: three 1-bit grey pixels take (3 + 7) / 8 = 1 byte, and 300 8-bit RGB
  // pixels take 900.
  const size_t rowBytes = (static_cast<size_t>(spec.width) * ChannelsOf(spec.colorType) * spec.bitDepth + 7) / 8;
  std::vector<png_bytep> rows;
  Bytes samples = spec.samples;
  // Missing samples become zero, so a spec may leave them out and the row pointers below still
  // stay inside the buffer.
  samples.resize(rowBytes * spec.height);
  for (int y = 0; y < spec.height; ++y) rows.push_back(samples.data() + rowBytes * y);
  png_set_rows(png, info, rows.data());
  // The identity transform writes the rows as they stand, which is why 16-bit samples must already
  // be big-endian.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows, so pointer and size are final
  // only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Picks defaults from the input colour space, so it must follow that assignment and come before
  // the quality and sampling changes, which it would overwrite.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // No chroma subsampling, so that flat colours survive exactly.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, but compression only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // Destroying the compressor does not release the memory destination's buffer; it came from
  // malloc and belongs to the caller.
  std::free(buffer);
  return out;
}

std::vector<uint32_t> ReferenceDecodeJpeg(const Bytes& file, int* width, int* height) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Must be set between reading the header and starting the decode. The bytes B, G, R, 255 read as
  // a little-endian 32-bit word match what Bgra builds.
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  std::vector<uint32_t> pixels(static_cast<size_t>(*width) * *height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.output_scanline) * *width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

Bytes EncodeJpeg2000(bool codeStream, int width, int height, const std::vector<Jp2Component>& components, bool grey) {
  std::vector<opj_image_cmptparm_t> parameters(components.size());
  for (size_t i = 0; i < components.size(); ++i) {
    opj_image_cmptparm_t& p = parameters[i];
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(width);
    p.h = static_cast<OPJ_UINT32>(height);
    p.prec = static_cast<OPJ_UINT32>(components[i].precision);
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components.size()), parameters.data(),
                                        grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);
  for (size_t i = 0; i < components.size(); ++i) {
    image->comps[i].alpha = components[i].alpha ? 1 : 0;
    // The image's planes hold width x height values each, so a component must not bring more
    // samples than that.
    std::copy(components[i].samples.begin(), components[i].samples.end(), image->comps[i].data);
  }
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  // One resolution means no wavelet levels, so even a 1 x 1 picture can be encoded.
  settings.numresolution = 1;
  settings.tcp_numlayers = 1;
  // A rate of 0 asks for no compression limit, which together with the default reversible
  // transform keeps the samples exact.
  settings.tcp_rates[0] = 0;
  settings.cp_disto_alloc = 1;
  opj_codec_t* codec = opj_create_compress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  opj_set_error_handler(codec, QuietOpenJpeg, nullptr);
  opj_set_warning_handler(codec, QuietOpenJpeg, nullptr);
  opj_set_info_handler(codec, QuietOpenJpeg, nullptr);
  Sink sink;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, WriteSink);
  opj_stream_set_skip_function(stream, SkipSink);
  opj_stream_set_seek_function(stream, SeekSink);
  // The steps must run in this order, and the first failure skips the rest. The result is judged
  // only after the library objects are destroyed.
  const bool ok = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) std::abort();
  return sink.data;
}

}  // namespace imagetest
