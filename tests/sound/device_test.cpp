// The audio device layer: mixer gain and resampling, null-device cursors and ends, locks, failures, no device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/nullaudio.h"
#include "platform/audio/sdlaudio.h"
#include "platform/os/ptime.h"
#include "soundfixture.h"

namespace {

// Builds a 16-bit PCM format whose derived fields agree: 44100 Hz stereo gives 4 bytes a frame and
// 176400 bytes a second, the size the cursor test uses for a one-second buffer.
pds::WaveFormat Pcm(uint32_t rate, uint16_t channels) {
  pds::WaveFormat f;
  f.formatTag = pds::WAVE_FORMAT_PCM;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(channels * 2);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

// Copies the samples bytewise into the ring, two bytes each, and divides their number by the
// channels, so four stereo samples become two frames. The channel starts playing and looping; a
// test that wants it to end clears looping first.
pds::MixChannel Channel(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
  pds::MixChannel c;
  c.format = Pcm(rate, channels);
  c.ring.resize(samples.size() * 2);
  std::memcpy(c.ring.data(), samples.data(), c.ring.size());
  c.frames = static_cast<uint32_t>(samples.size() / channels);
  c.playing = true;
  c.looping = true;
  return c;
}

std::unique_ptr<pds::SoundBuffer> MakeBuffer(pds::SoundDevice& device, uint32_t rate, uint16_t channels, uint32_t bytes) {
  pds::WaveFormat f = Pcm(rate, channels);
  pds::BufferDesc desc;
  desc.flags = pds::DSBCAPS_CTRLVOLUME | pds::DSBCAPS_GETCURRENTPOSITION2;
  desc.bufferBytes = bytes;
  desc.format = &f;
  std::unique_ptr<pds::SoundBuffer> buffer;
  EXPECT_EQ(device.CreateSoundBuffer(desc, &buffer), pds::DS_OK);
  return buffer;
}

}  // namespace

TEST(SoundMixer, GainFollowsHundredthsOfADecibel) {
  // Each -2000 divides the amplitude by ten: -600 gives 10^(-600/2000), about 0.501. From -10000
  // down the expected gain is plain zero.
  struct Case {
    int32_t volume;
    float gain;
  } cases[] = {{0, 1.0f}, {-2000, 0.1f}, {-600, 0.501187f}, {-4000, 0.01f}, {-10000, 0.0f}, {-12000, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(pds::VolumeToGain(c.volume), c.gain, 1e-5f) << c.volume;

  pds::Mixer mixer;
  pds::MixChannel ch = Channel(44100, 2, {10000, -10000, 10000, -10000});
  ch.gain = pds::VolumeToGain(-2000);
  // The mixer is given the channel's address, and the tests read position and playing back from
  // the same object, so the channel has to outlive the mixing.
  mixer.Add(&ch);
  std::vector<int16_t> out(8);
  mixer.Mix(out.data(), 4);
  for (size_t i = 0; i < out.size(); i += 2) {
    EXPECT_EQ(out[i], 1000);
    EXPECT_EQ(out[i + 1], -1000);
  }
}

TEST(SoundMixer, ResamplesLinearlyAndClips) {
  // A 22050 Hz mono ramp at 44100 Hz: every second output frame lies halfway between two inputs.
  pds::Mixer mixer;
  pds::MixChannel ch = Channel(22050, 1, {0, 1000, 2000, 3000});
  ch.looping = false;
  mixer.Add(&ch);
  std::vector<int16_t> out(16);
  mixer.Mix(out.data(), 8);
  // Output frame 7 falls at input position 3.5. With looping off nothing follows 3000, so the last
  // sample is held instead of blended with the first.
  const int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[i * 2], expected[i]) << i;
    EXPECT_EQ(out[i * 2 + 1], expected[i]) << i;
  }
  EXPECT_FALSE(ch.playing);  // played once: stopped at its end, back at 0
  EXPECT_EQ(ch.position, 0u);

  pds::MixChannel a = Channel(44100, 1, {30000, 30000});
  pds::MixChannel b = Channel(44100, 1, {30000, 30000});
  pds::Mixer loud;
  loud.Add(&a);
  loud.Add(&b);
  loud.Mix(out.data(), 2);
  // The sum 60000 has to saturate at the int16_t maximum; plain wrapping would give -5536.
  EXPECT_EQ(out[0], 32767);
}

TEST(SoundMixer, SilentAdvanceMatchesMixing) {
  std::vector<int16_t> samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(std::rand() % 2000);
  // At 32000 Hz, 777 output frames use about 563.8 input frames, so a fraction has to carry over
  // between calls. Five calls use about 2819 frames and wrap the 1000-frame ring twice, and both
  // paths must agree after each call.
  pds::MixChannel mixed = Channel(32000, 2, samples);
  pds::MixChannel advanced = Channel(32000, 2, samples);
  pds::Mixer m1, m2;
  m1.Add(&mixed);
  m2.Add(&advanced);
  std::vector<int16_t> out(2 * 777);
  for (int i = 0; i < 5; ++i) {
    m1.Mix(out.data(), 777);
    m2.Advance(777);
    EXPECT_EQ(mixed.position, advanced.position);
  }
}

TEST(SoundNullDevice, CursorsFollowTheClockAndAOncePlayedBufferStopsAtItsEnd) {
  TSoundClock clock(5000);
  // The lambda reads clock by reference, so clock is declared first and destroyed last.
  // CreateSoundDevice is not handed audio, so the null layer has to exist before that call.
  pds::NullAudio audio([&] { return clock.Now(); });
  std::unique_ptr<pds::SoundDevice> device;
  ASSERT_EQ(pds::CreateSoundDevice(&device), pds::DS_OK);
  auto buffer = MakeBuffer(*device, 44100, 2, 176400);  // one second
  uint32_t play = 1, write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), pds::DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);  // stopped: both equal

  ASSERT_EQ(buffer->Play(0), pds::DS_OK);
  clock.Advance(250);
  buffer->GetCurrentPosition(&play, &write);
  // 250 ms is 11025 frames, which at 4 bytes each is 44100 bytes; that this equals the sample rate
  // is coincidence.
  EXPECT_EQ(play, 44100u);
  EXPECT_EQ(write, 44100u + pds::WriteCursorLead(Pcm(44100, 2)));
  uint32_t status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status, pds::DSBSTATUS_PLAYING);

  clock.Advance(749);
  buffer->GetCurrentPosition(&play, &write);
  // At 999 ms, integer division gives 44055 whole frames, or 176220 bytes. The subtracted
  // remainder is zero, since the product is already a multiple of 4.
  EXPECT_EQ(play, 999u * 441u / 10u * 4u - (999u * 441u / 10u * 4u) % 4u);
  EXPECT_EQ(write, 176400u - 4u);  // held short of the end
  clock.Advance(1);
  buffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  ASSERT_EQ(buffer->Play(pds::DSBPLAY_LOOPING), pds::DS_OK);
  // 1250 ms over a one-second loop wraps once and lands 250 ms in, at byte 44100 again.
  clock.Advance(1250);
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 44100u);
  buffer->GetStatus(&status);
  EXPECT_EQ(status, pds::DSBSTATUS_PLAYING | pds::DSBSTATUS_LOOPING);
  buffer->Stop();
  clock.Advance(500);
  buffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 44100u);  // a stop keeps the cursor
}

TEST(SoundNullDevice, LockHandsOutTheRegionAndUnlockWritesItBack) {
  TSoundClock clock;
  pds::NullAudio audio([&] { return clock.Now(); });
  std::unique_ptr<pds::SoundDevice> device;
  ASSERT_EQ(pds::CreateSoundDevice(&device), pds::DS_OK);
  auto buffer = MakeBuffer(*device, 8000, 1, 16);
  void *p1, *p2;
  uint32_t n1, n2;
  // Bytes 12 to 15 come back as the first region and bytes 0 to 3 as the second.
  ASSERT_EQ(buffer->Lock(12, 8, &p1, &n1, &p2, &n2), pds::DS_OK);  // wraps
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  // The refused call gets the same variables the memsets below use, so this test relies on it
  // leaving them unchanged.
  EXPECT_EQ(buffer->Lock(0, 2, &p1, &n1, &p2, &n2), pds::DSERR_INVALIDCALL);  // already locked
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), pds::DS_OK);
  ASSERT_EQ(buffer->Lock(0, 16, &p1, &n1, &p2, &n2), pds::DS_OK);
  const auto* bytes = static_cast<const unsigned char*>(p1);
  EXPECT_EQ(bytes[0], 0x22);
  EXPECT_EQ(bytes[3], 0x22);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[12], 0x11);
  EXPECT_EQ(bytes[15], 0x11);
  // Zero lengths write nothing back but release the lock, so the bad requests below are refused
  // for their ranges and not as a second lock.
  EXPECT_EQ(buffer->Unlock(p1, 0, nullptr, 0), pds::DS_OK);
  struct Bad {
    uint32_t offset, bytes;
  } bad[] = {{16, 1}, {0, 17}, {0, 0}};
  for (const Bad& b : bad) EXPECT_EQ(buffer->Lock(b.offset, b.bytes, &p1, &n1, &p2, &n2), pds::DSERR_INVALIDPARAM);
}

TEST(SoundNullDevice, RefusesBadRequestsAndInjectsFailures) {
  TSoundClock clock;
  pds::NullAudio audio([&] { return clock.Now(); });
  std::unique_ptr<pds::SoundDevice> device;
  ASSERT_EQ(pds::CreateSoundDevice(&device), pds::DS_OK);
  pds::Caps caps;
  caps.size = 36;
  EXPECT_EQ(device->GetCaps(&caps), pds::DSERR_INVALIDPARAM);
  caps.size = sizeof(caps);
  EXPECT_EQ(device->GetCaps(&caps), pds::DS_OK);
  pds::BufferDesc primary;
  primary.flags = pds::DSBCAPS_PRIMARYBUFFER;
  std::unique_ptr<pds::SoundBuffer> buffer;
  EXPECT_EQ(device->CreateSoundBuffer(primary, &buffer), pds::DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, 7), pds::DSERR_INVALIDPARAM);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, pds::DSSCL_PRIORITY), pds::DS_OK);
  EXPECT_EQ(device->CreateSoundBuffer(primary, &buffer), pds::DS_OK);

  pds::WaveFormat f = Pcm(44100, 6);
  pds::BufferDesc desc;
  // 1200 bytes is 100 whole six-channel frames, so the size gives no reason to refuse and the
  // channel count is what is tested.
  desc.bufferBytes = 1200;
  desc.format = &f;
  EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), pds::DSERR_BADFORMAT);
  // desc.format still points to f, so this assignment changes the format for the next request.
  f = Pcm(44100, 2);
  desc.bufferBytes = 6;  // not whole frames
  EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), pds::DSERR_INVALIDPARAM);

  auto secondary = MakeBuffer(*device, 44100, 2, 400);
  EXPECT_EQ(secondary->SetVolume(1), pds::DSERR_INVALIDPARAM);
  audio.FailNext(pds::Op::Play, pds::DSERR_GENERIC, 2);
  EXPECT_EQ(secondary->Play(0), pds::DSERR_GENERIC);
  EXPECT_EQ(secondary->Play(0), pds::DSERR_GENERIC);
  EXPECT_EQ(secondary->Play(0), pds::DS_OK);

  // The buffer was playing, yet its status becomes the lost flag alone, and Play is refused until
  // Restore.
  audio.LoseBuffers();
  uint32_t status = 0;
  secondary->GetStatus(&status);
  EXPECT_EQ(status, pds::DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(secondary->Play(0), pds::DSERR_BUFFERLOST);
  EXPECT_EQ(secondary->Restore(), pds::DS_OK);
  EXPECT_EQ(secondary->Play(0), pds::DS_OK);

  audio.SetNoDevice(true);
  std::unique_ptr<pds::SoundDevice> none;
  EXPECT_EQ(pds::CreateSoundDevice(&none), pds::DSERR_NODRIVER);
  EXPECT_EQ(none, nullptr);
}

TEST(SoundSdlDevice, TheDummyDriverCountsAsNoDevice) {
  // Headless runs get SDL's dummy driver; it must read as no output, not as a silent one.
  const char* before = std::getenv("SDL_AUDIODRIVER");
  // The copy is needed because setenv may invalidate getenv's pointer; before itself then only
  // tells unset from set.
  const std::string saved = before != nullptr ? before : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<pds::SoundDevice> device;
  EXPECT_EQ(pds::CreateSdlSoundDevice(&device), pds::DSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);
  if (before != nullptr)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SoundSdlDevice, TheCallbackMixesPlayingBuffersIntoTheOutput) {
  // SDL's disk driver runs the real audio thread and writes what the callback mixed to a file.
  const std::string file = ::testing::TempDir() + "mg_sdl_audio.raw";
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = before != nullptr ? before : "";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  {
    // Leaving this block destroys the buffer, then the device, before the output file is read
    // back.
    std::unique_ptr<pds::SoundDevice> device;
    const pds::Result created = pds::CreateSdlSoundDevice(&device, true);
    if (created == pds::DSERR_NODRIVER) {
      GTEST_SKIP() << "SDL has no disk audio driver here";
    }
    ASSERT_EQ(created, pds::DS_OK);
    auto buffer = MakeBuffer(*device, 22050, 1, 22050 * 2);  // resampled to 44100 on the way
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(buffer->Lock(0, 22050 * 2, &p1, &n1, &p2, &n2), pds::DS_OK);
    // A constant signal stays constant through resampling and looping, so a volume of -2000 turns
    // 1000 into 100 whatever the timing.
    std::vector<int16_t> constant(n1 / 2, 1000);
    std::memcpy(p1, constant.data(), n1);
    ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), pds::DS_OK);
    ASSERT_EQ(buffer->SetVolume(-2000), pds::DS_OK);
    ASSERT_EQ(buffer->Play(pds::DSBPLAY_LOOPING), pds::DS_OK);
    uint32_t play = 0, write = 0;
    // Polls for up to two seconds, as the audio thread runs on its own schedule.
    for (int i = 0; i < 400 && play == 0; ++i) {
      plat::SleepMs(5);
      buffer->GetCurrentPosition(&play, &write);
    }
    EXPECT_GT(play, 0u);  // the audio thread moved the cursor
    plat::SleepMs(50);
  }
  if (before != nullptr)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::vector<int16_t> samples(1 << 16);
  const size_t got = std::fread(samples.data(), 2, samples.size(), in);
  std::fclose(in);
  std::remove(file.c_str());
  // Counting matches tolerates output written before Play; 1000 samples are 500 stereo frames,
  // about 11 ms at 44100 Hz.
  size_t at100 = 0;
  for (size_t i = 0; i < got; ++i) at100 += samples[i] == 100 ? 1 : 0;
  EXPECT_GT(at100, 1000u);  // 1000 at -20 dB, in both channels
}
