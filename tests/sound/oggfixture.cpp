// Ogg Vorbis fixtures: a sine encoded with the reference encoder, registered as a memory file.
#include "oggfixture.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/base/resolvepath.h"

namespace {

// libogg owns the page memory and may reuse it on the next stream call, so header and body are
// copied at once.
void Append(std::vector<unsigned char>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

// Returns an empty vector if the encoder refuses the settings.
std::vector<unsigned char> EncodeOgg(float seconds, int rate, int channels, float frequency, float noise,
                                     float quality) {
  std::vector<unsigned char> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 12345);
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codePacket);
  // Flushing forces the three header packets out now, so audio starts on a fresh page as Vorbis
  // requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

  const long total = std::lround(seconds * rate);
  long done = 0;
  bool eos = false;
  while (!eos) {
    // At 0.2 s and 22050 Hz, 4410 frames go in as four chunks of 1024 and one of 314; then n is 0
    // and the zero-length write below tells libvorbis that the input has ended.
    const long n = std::min<long>(1024, total - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        const float v = 0.5f * std::sin(2.0f * 3.14159265f * frequency * static_cast<float>(done + i) / rate);
        for (int c = 0; c < channels; ++c) {
          // This n hides the chunk length only inside the loop. A noise of 1 adds up to 0.5 either
          // way, so the sum stays within full scale.
          const float n = noise > 0.0f ? noise * (static_cast<float>(std::rand()) / RAND_MAX - 0.5f) : 0.0f;
          buffer[c][i] = v + n;
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          Append(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // With the input used up, this pushes out what is left and ends the loop even if no page
    // carried the end mark.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);
      eos = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// The pointer is taken from bytes_, since the parameter has been moved from; bytes_ must stay
// unchanged while registered.
TMemoryOgg::TMemoryOgg(const TString& name, std::vector<unsigned char> bytes) : name_(name), bytes_(std::move(bytes)) {
  RegisterMemoryFile(name_, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
}

// Runs before the members are destroyed, so the file is deleted while its bytes still exist.
TMemoryOgg::~TMemoryOgg() { FileDelete(name_); }
