// Sound speed: the mixer with 30 playing resampled channels and Vorbis decoding in one-second refills.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/sound/toggdatasource.h"
#include "oggfixture.h"
#include "platform/audio/mixer.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// 30 two-second rings at the rates sounds come in, all playing, each at its own volume.
double MixerFraction() {
  constexpr int kChannels = 30;
  constexpr double kAudioSeconds = 60.0;
  const uint32_t rates[] = {22050, 44100, 32000, 48000, 11025};
  // Declared before the mixer, so destroyed after it: the mixer is handed raw pointers to these
  // channels.
  std::vector<std::unique_ptr<pds::MixChannel>> channels;
  pds::Mixer mixer;
  for (int i = 0; i < kChannels; ++i) {
    auto c = std::make_unique<pds::MixChannel>();
    c->format.formatTag = pds::WAVE_FORMAT_PCM;
    // Mono and stereo alternate while the rates repeat every five channels, so the 30 channels
    // cover each of the ten pairings three times.
    c->format.channels = static_cast<uint16_t>(1 + i % 2);
    c->format.samplesPerSec = rates[i % 5];
    c->format.bitsPerSample = 16;
    c->format.blockAlign = static_cast<uint16_t>(c->format.channels * 2);
    c->frames = c->format.samplesPerSec * 2;
    c->ring.resize(static_cast<size_t>(c->frames) * c->format.blockAlign);
    auto* samples = reinterpret_cast<int16_t*>(c->ring.data());
    // Counts samples rather than frames, so in a stereo ring left and right take successive points
    // of one sine wave.
    for (size_t s = 0; s < c->ring.size() / 2; ++s) samples[s] = static_cast<int16_t>(3000 * std::sin(s * 0.01 * (i + 1)));
    c->playing = true;
    c->looping = true;
    c->volume = -100 * i;
    c->gain = pds::VolumeToGain(c->volume);
    mixer.Add(c.get());
    // Moving the unique_ptr leaves the channel where it is, so the pointer just given to the mixer
    // stays good.
    channels.push_back(std::move(c));
  }
  std::vector<int16_t> out(1024 * 2);
  // Rounds down: 60 * 44100 / 1024 gives 2583 whole chunks, a little under 60 seconds. The result
  // is therefore divided by the audio really mixed, not by kAudioSeconds.
  const uint32_t chunks = static_cast<uint32_t>(kAudioSeconds * 44100 / 1024);
  int64_t check = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < chunks; ++i) {
    mixer.Mix(out.data(), 1024);
    // Reading a sample of each chunk, and printing the sum later, keeps the mixing from being
    // optimised away.
    check += out[i % out.size()];
  }
  const double elapsed = Seconds(start);
  std::printf("  (checksum %lld)\n", static_cast<long long>(check));
  return elapsed / (chunks * 1024.0 / 44100.0);
}

// A 44100 Hz stereo piece (a tone in noise at the encoder's middle quality, as dense as music) held
// compressed in memory, read one second (176400 bytes) per refill.
double DecodeFraction() {
  TMemoryOgg music("bench/music.ogg", EncodeOgg(30.0f, 44100, 2, 440.0f, 0.3f, 0.5f));
  TOggDataSource source;
  // A negative result marks the failed open; main refuses it.
  if (!source.Open("bench/music.ogg", false)) return -1.0;
  std::vector<unsigned char> refill(176400);
  uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t position = 0;;) {
    const uint32_t got = source.Read(refill.data(), position, static_cast<uint32_t>(refill.size()));
    position += got;
    bytes += got;
    // A short read ends the piece. If the length is an exact multiple of the refill, one more read
    // returning 0 does so.
    if (got < refill.size()) break;
  }
  const double elapsed = Seconds(start);
  // Elapsed time over seconds of audio, at 176400 bytes each.
  return elapsed / (static_cast<double>(bytes) / 176400.0);
}

}  // namespace

int main() {
  const double mixer = MixerFraction();
  std::printf("mixer: 30 channels with resampling, %.4f of real time on one core\n", mixer);
  const double decode = DecodeFraction();
  std::printf("vorbis: decode of one second per refill, %.4f of real time on one core\n", decode);
  return mixer < 1.0 && decode >= 0.0 && decode < 1.0 ? 0 : 1;
}
