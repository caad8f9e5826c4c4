// Ogg Vorbis through vorbisfile: file and memory read callbacks, frame seeks, damaged-data handling.
#include "core/sound/toggdatasource.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/base/tsettings.h"
#include "core/sound/soundmutex.h"
#include "core/sound/tmemdatasource.h"
#include "core/sound/tsound.h"

// Turns Ogg Vorbis data into 16-bit samples addressed by byte position. Opening fills either the
// disk file or the memory buffer, and OpenDecoder gives vorbisfile the matching callbacks with
// this struct as their context. Reads that continue at the last position decode onward; other
// positions seek first. Since the decoder works in whole frames, a small carry buffer holds the
// rest of a frame split by a request. Public operations take the sound mutex, because decoder,
// carry and position are shared by all readers of a source.
struct TOggDataSource::TDecoder {
  OggVorbis_File file;
  // True exactly while file needs ov_clear.
  bool open = false;
  std::unique_ptr<TFile> disk;
  std::vector<unsigned char> memory;
  size_t memoryPosition = 0;

  // Can run twice without harm: ov_clear reaches it through the close callback, and the destructor
  // calls it again. The swap gives the buffer's storage back, which clear() alone would not do.
  void Release() {
    if (disk) disk->Close();
    disk.reset();
    std::vector<unsigned char>().swap(memory);
    memoryPosition = 0;
  }
};

namespace {

using TDecoder = TOggDataSource::TDecoder;

size_t DiskRead(void* buffer, size_t size, size_t count, void* context) {
  auto* d = static_cast<TDecoder*>(context);
  if (!d->disk || size == 0) return 0;
  const size_t wanted = std::min<size_t>(size * count, INT_MAX);
  const int got = d->disk->Read(buffer, static_cast<int>(wanted));
  if (got <= 0) return 0;
  const size_t part = static_cast<size_t>(got) % size;
  // Only whole items may be reported, so a partial one is put back: with size 4 and 10 bytes read,
  // 2 bytes are stepped back and 2 items returned.
  if (part != 0) d->disk->Seek(-static_cast<int>(part), kSeekCurrent);
  return static_cast<size_t>(got) / size;
}

int DiskSeek(void* context, ogg_int64_t offset, int origin) {
  auto* d = static_cast<TDecoder*>(context);
  if (!d->disk) return -1;
  const int mapped = origin == SEEK_CUR ? kSeekCurrent : origin == SEEK_END ? kSeekEnd : kSeekStart;
  d->disk->Seek(static_cast<int>(offset), mapped);
  return 0;
}

int DiskClose(void* context) {
  static_cast<TDecoder*>(context)->Release();
  return 0;
}

long DiskTell(void* context) {
  auto* d = static_cast<TDecoder*>(context);
  return d->disk ? d->disk->Tell() : -1;
}

size_t MemoryRead(void* buffer, size_t size, size_t count, void* context) {
  auto* d = static_cast<TDecoder*>(context);
  if (size == 0) return 0;
  // The inner min keeps the subtraction from wrapping if the position were beyond the end. With 10
  // bytes, position 7 and size 2, 3 bytes are left and one item is copied.
  const size_t left = d->memory.size() - std::min(d->memoryPosition, d->memory.size());
  const size_t items = std::min(count, left / size);
  if (items == 0) return 0;  // an empty copy has no bytes to point at
  std::memcpy(buffer, d->memory.data() + d->memoryPosition, items * size);
  d->memoryPosition += items * size;
  return items;
}

int MemorySeek(void* context, ogg_int64_t offset, int origin) {
  auto* d = static_cast<TDecoder*>(context);
  ogg_int64_t base;
  if (origin == SEEK_SET) {
    base = 0;
  } else if (origin == SEEK_CUR) {
    base = static_cast<ogg_int64_t>(d->memoryPosition);
  } else if (origin == SEEK_END) {
    base = static_cast<ogg_int64_t>(d->memory.size());
  } else {
    return -1;
  }
  // A target outside the data stops at the nearer end instead of failing.
  const ogg_int64_t target = std::clamp<ogg_int64_t>(base + offset, 0, static_cast<ogg_int64_t>(d->memory.size()));
  d->memoryPosition = static_cast<size_t>(target);
  return 0;
}

int MemoryClose(void* context) {
  static_cast<TDecoder*>(context)->Release();
  return 0;
}

long MemoryTell(void* context) { return static_cast<long>(static_cast<TDecoder*>(context)->memoryPosition); }

}  // namespace

TOggDataSource::TOggDataSource() : decoder_(std::make_unique<TDecoder>()) {}

TOggDataSource::~TOggDataSource() {
  // Runs the close callback, so the struct must still be intact; Release afterwards covers a
  // decoder that was never opened.
  if (decoder_->open) ov_clear(&decoder_->file);
  decoder_->Release();
}

bool TOggDataSource::Open(const TString& name, bool streamed) {
  TSoundMutexLock lock;
  auto file = std::make_unique<TFile>();
  // The name is tried as given first, then with ".ogg" added.
  if (!file->Open(name, kFileReadBinary) && !file->Open(TString::Format("%s.ogg", name.CStr()), kFileReadBinary))
    return false;
  name_ = name;
  if (streamed) {
    decoder_->disk = std::move(file);
  } else {
    file->Seek(0, kSeekEnd);
    const int length = std::max(file->Length(), file->Tell());
    file->Seek(0, kSeekStart);
    decoder_->memory.resize(static_cast<size_t>(std::max(length, 0)));
    const int got = decoder_->memory.empty() ? 0 : file->Read(decoder_->memory.data(), length);
    // A short or failed read shrinks the buffer to the bytes that really arrived, so the decoder
    // never sees the zero filling.
    decoder_->memory.resize(static_cast<size_t>(std::max(got, 0)));
    file->Close();
  }
  return OpenDecoder(streamed);
}

bool TOggDataSource::OpenBytes(const TString& name, std::vector<unsigned char> bytes) {
  TSoundMutexLock lock;
  // The old decoder is cleared before its bytes are replaced, since its callbacks read from that
  // memory.
  if (decoder_->open) ov_clear(&decoder_->file);
  decoder_->open = false;
  decoder_->Release();
  name_ = name;
  decoder_->memory = std::move(bytes);
  return OpenDecoder(false);
}

bool TOggDataSource::OpenDecoder(bool streamed) {
  const ov_callbacks callbacks = streamed ? ov_callbacks{DiskRead, DiskSeek, DiskClose, DiskTell}
                                          : ov_callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
  damaged_ = false;
  carryAt_ = carryLength_ = 0;
  // The context pointer stays valid because the struct lives on the heap for as long as the source
  // does.
  if (ov_open_callbacks(decoder_.get(), &decoder_->file, nullptr, 0, callbacks) != 0) {
    DebugLog("OGG file could not be opened");
    // After a failed open vorbisfile does not call the close callback, so the file or buffer is
    // released here.
    decoder_->Release();
    return false;
  }
  decoder_->open = true;
  const vorbis_info* info = ov_info(&decoder_->file, -1);
  const ogg_int64_t frames = ov_pcm_total(&decoder_->file, -1);
  // Later arithmetic divides by the frame size and multiplies by the frame count, so a missing or
  // non-positive format and an unknown length are refused here.
  if (info == nullptr || info->rate <= 0 || info->channels <= 0 || frames < 0) {
    DebugLog("OGG file could not be opened");
    ov_clear(&decoder_->file);
    decoder_->open = false;
    decoder_->Release();
    return false;
  }
  rate_ = static_cast<int>(info->rate);
  channels_ = info->channels;
  length_ = static_cast<float>(ov_time_total(&decoder_->file, -1));
  // Two bytes per sample: 44100 stereo frames make 176400 bytes.
  size_ = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels_) * 2u;
  ov_pcm_seek(&decoder_->file, 0);
  position_ = 0;
  return true;
}

long TOggDataSource::Decode(char* out, uint32_t count) {
  int section = 0;
  // Asks for little-endian, 2-byte, signed samples, at most 1 MiB a call; ov_read may deliver less
  // than asked, so callers loop.
  const long r = ov_read(&decoder_->file, out, static_cast<int>(std::min<uint32_t>(count, 1u << 20)), 0, 2, 1, &section);
  if (r < 0) {
    DebugLog("OGG file is damaged, playing stops here: %s", name_.CStr());
    // Stays set until the next OpenDecoder, so every later Read returns 0.
    damaged_ = true;
  }
  return r;
}

// The decoder hands out whole frames only; a frame that the caller's count cuts in two is
// decoded whole into the carry, and its rest opens the next read at that position.
bool TOggDataSource::FillCarry(uint32_t frameBytes) {
  carry_.resize(frameBytes);
  carryAt_ = carryLength_ = 0;
  uint32_t filled = 0;
  // A frame may arrive in several parts; at the end of the data the carry stays shorter than a
  // frame.
  while (filled < frameBytes && !damaged_) {
    const long r = Decode(carry_.data() + filled, frameBytes - filled);
    if (r <= 0) break;
    filled += static_cast<uint32_t>(r);
  }
  carryLength_ = filled;
  return filled > 0;
}

uint32_t TOggDataSource::Read(void* destination, uint32_t position, uint32_t count) {
  TSoundMutexLock lock;
  if (!decoder_->open || damaged_ || destination == nullptr) return 0;
  const uint32_t frameBytes = static_cast<uint32_t>(channels_) * 2u;
  // A read that follows straight on skips the seek and keeps the carried bytes; anywhere else the
  // carry is stale and dropped.
  if (position != position_) {
    carryAt_ = carryLength_ = 0;
    const ogg_int64_t frame = position / frameBytes;
    if (ov_pcm_seek(&decoder_->file, frame) != 0) return 0;  // past the end: nothing there
    position_ = position;
    // A position inside a frame starts on that frame's later bytes.
    const uint32_t into = position % frameBytes;
    // For stereo a frame has 4 bytes: position 10 seeks to frame 2, decodes it into the carry and
    // starts at its byte 2.
    if (into != 0) {
      if (!FillCarry(frameBytes)) return 0;
      carryAt_ = std::min(into, carryLength_);
    }
  }
  char* out = static_cast<char*>(destination);
  uint32_t got = 0;
  while (got < count && !damaged_) {
    if (carryAt_ < carryLength_) {
      const uint32_t n = std::min(count - got, carryLength_ - carryAt_);
      std::memcpy(out + got, carry_.data() + carryAt_, n);
      carryAt_ += n;
      got += n;
      continue;
    }
    // With 11 bytes still wanted in stereo, 8 are decoded straight into the destination; the last
    // 3 come from a carried frame, whose fourth byte waits for the next read.
    const uint32_t whole = (count - got) / frameBytes * frameBytes;
    if (whole == 0) {
      if (!FillCarry(frameBytes)) break;
      continue;
    }
    const long r = Decode(out + got, whole);
    if (r <= 0) break;
    got += static_cast<uint32_t>(std::min<long>(r, whole));
  }
  // Counts delivered bytes only, so after a short read the caller continues from where the data
  // stopped.
  position_ += got;
  return got;
}

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Build(const TString& name, bool streamed) {
  auto source = std::make_shared<TOggDataSource>();
  if (!source->Open(name, streamed)) return nullptr;
  // Unstreamed sounds under two seconds, or all of them with the setting on, are decoded once into
  // memory, and the Ogg source is dropped on return. Others keep the compressed bytes and decode
  // on each read.
  if (!streamed && (source->GetLength() < 2.0f || IsEnabled("keepogguncompressed")))
    return std::make_shared<TMemDataSource>(*source);
  return source;
}

void RegisterOggDecoder() {
  // Static because the registration receives its address, which must outlive this call.
  static TOggDataSourceBuilder builder;
  RegisterSoundDecoder("ogg", &builder);
  TSound::RegisterAssetLoader();
}
