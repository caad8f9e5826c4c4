// Sound streams and spoolers on the null device and a fake clock: sizes, regions, ends, loops, next sounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/debuglog.h"
#include "core/sound/tsoundstream.h"
#include "soundfixture.h"

namespace {

// Plays patterned sounds through streams on a fake clock and reads the ring buffer back to see
// which frames lie in which half. Time is moved by hand in multiples of 550 ms, so that each move
// brings one counted service pass, which refills a half once the play cursor has left it. The
// tests follow a stream through its start, its fills, a queued next sound, the silence after its
// data and the delivery to its owner. The spooler, which turns a source into such fills, is also
// tested alone.
constexpr int16_t kBaseA = 1;
// A's values run from 1 to 20000 and B's from -30000 to -10001, so a sample tells which sound it
// came from, and neither can be mistaken for the 0 of silence.
constexpr int16_t kBaseB = -30000;

int16_t A(uint32_t frame) { return TPatternSource::Value(kBaseA, frame); }
int16_t B(uint32_t frame) { return TPatternSource::Value(kBaseB, frame); }

class TRecordingOwner : public TStreamNotify {
 public:
  void OnStreamDone(TSoundStream*) override { ++done; }
  int done = 0;
};

class SoundStream : public ::testing::Test {
 protected:
  std::unique_ptr<TStreamSpooler> Spooler(float seconds, int16_t base = kBaseA, int rate = 44100, int channels = 2) {
    // Adding 0.5 before the cast rounds to the nearest frame: 1.5 s at 44100 gives 66150 frames.
    return std::make_unique<TStreamSpooler>(
        std::make_shared<TPatternSource>(rate, channels, static_cast<uint32_t>(seconds * rate + 0.5f), base));
  }
  std::shared_ptr<TSoundStream> Start(float seconds, bool loop, bool once, std::weak_ptr<TStreamNotify> owner = {}) {
    auto stream = TSoundStream::Create(rig.manager.get(), Spooler(seconds), loop, 0, std::move(owner));
    EXPECT_TRUE(stream->CreateBuffer(44100, 2, 16, 2.0f));
    stream->Play(once);
    return stream;
  }
  // Frame values (left channel) of one half of the stream's buffer.
  std::vector<int16_t> Half(const std::shared_ptr<TSoundStream>& stream, int region) {
    // For the two-second buffer of Start this is 176400 bytes, or 44100 stereo frames: one second
    // of sound.
    const uint32_t half = stream->GetBufferSize() / 2;
    return ReadRegion(stream->GetDeviceBuffer(), region == 1 ? 0 : half, half, 2);
  }
  bool IsActive(const std::shared_ptr<TSoundStream>& stream) {
    for (const auto& s : rig.manager->GetActiveStreams())
      if (s == stream) return true;
    return false;
  }

  TSoundRig rig;
};

}  // namespace

TEST_F(SoundStream, BufferSizesAreWholeMultiplesOfEightWithinTheDeviceLimits) {
  ASSERT_TRUE(rig.initResult);
  struct Case {
    uint32_t rate;
    int channels;
    float seconds;
    uint32_t size;
    float bufferSeconds;
  } cases[] = {
      {44100, 2, 2.0f, 352800, 2.0f},
      {22050, 1, 2.0f, 88200, 2.0f},
      {11025, 1, 0.0001f, 8, 8.0f / 22050},  // 2.2 bytes: rounded to 2, up to 8
      {8000, 1, 0.0f, 4, 4.0f / 16000},       // never below 4 (no multiple of 8 there, so 4)
  };
  for (const Case& c : cases) {
    auto stream = TSoundStream::Create(rig.manager.get(), Spooler(1.0f, kBaseA, c.rate, c.channels), false, 0, {});
    EXPECT_TRUE(stream->CreateBuffer(c.rate, c.channels, 16, c.seconds));
    EXPECT_EQ(stream->GetBufferSize(), c.size) << c.rate;
    EXPECT_FLOAT_EQ(stream->GetBufferSeconds(), c.bufferSeconds) << c.rate;
    stream->Stop(false);
  }
}

TEST_F(SoundStream, ATwoSecondBufferIsFilledByHalvesAsThePlayCursorMoves) {
  auto stream = Start(5.0f, false, false);
  EXPECT_EQ(stream->GetLastRegion(), 1);
  std::vector<int16_t> first = Half(stream, 1);
  EXPECT_EQ(first.front(), A(0));
  EXPECT_EQ(first.back(), A(44099));
  EXPECT_EQ(Half(stream, 2).front(), 0);  // not yet filled

  // Passes fall at 550, 1100, 1650, 2200 ms: regions 2, 1, (1 again: nothing), 2.
  struct Step {
    int region;
    uint32_t firstFrame;
  } steps[] = {{2, 44100}, {1, 88200}, {1, 88200}, {2, 132300}};
  uint32_t pass = 0;
  for (const Step& s : steps) {
    // Eleven steps of 50 ms make up one counted pass. At 1650 ms the cursor is still in the second
    // half, as it was at 1100, so region 1 keeps its frames from 88200 on.
    rig.Run(550);
    ++pass;
    EXPECT_EQ(rig.manager->GetPassCount(), pass);
    EXPECT_EQ(stream->GetLastRegion(), s.region) << pass;
    EXPECT_EQ(Half(stream, s.region).front(), A(s.firstFrame)) << pass;
  }
  EXPECT_EQ(Half(stream, 2).back(), A(132300 + 44099));
  EXPECT_TRUE(IsActive(stream));
}

TEST_F(SoundStream, AOncePlayedSoundEndsAtTheFirstPassAfterItsBufferStopped) {
  TRecordingOwner owner;
  // Streams hold their owner weakly, which needs a shared pointer. The empty deleter lets one
  // point at an object on the stack, and it must stay in scope or the owner would count as gone.
  auto keep = std::shared_ptr<TRecordingOwner>(&owner, [](TRecordingOwner*) {});
  auto stream = Start(1.5f, false, true, keep);
  EXPECT_TRUE(stream->IsOnce());
  rig.Run(1650);
  EXPECT_TRUE(IsActive(stream));
  uint32_t status = 0;
  rig.clock.Advance(349);  // 1999 ms of play
  stream->GetDeviceBuffer()->GetStatus(&status);
  EXPECT_EQ(status, pds::DSBSTATUS_PLAYING);
  rig.clock.Advance(1);
  stream->GetDeviceBuffer()->GetStatus(&status);
  EXPECT_EQ(status, 0u);  // the device stopped it at the buffer's end
  rig.Run(200);           // the pass at 2200 ms
  EXPECT_FALSE(IsActive(stream));
  EXPECT_EQ(rig.manager->GetFinishedCount(), 1u);
  // The test gives up its reference first, so the notice has to come from the manager's own list
  // of finished streams.
  stream.reset();
  EXPECT_EQ(owner.done, 0);
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(owner.done, 1);
  EXPECT_EQ(rig.manager->GetFinishedCount(), 0u);
}

TEST_F(SoundStream, AStreamedSoundStopsAtTheSecondChangeOfHalfAfterItsDataRanOut) {
  auto stream = Start(3.0f, false, false);
  EXPECT_FALSE(stream->IsOnce());
  // The start and the fills at 550 and 1100 ms take one second of data each, which uses up the
  // three seconds. The next change of half is at 2200 ms and finds nothing left.
  rig.Run(2200);  // the fill at 2200 ms finds the data used up
  EXPECT_TRUE(stream->IsDraining());
  EXPECT_EQ(Half(stream, 2).front(), 0);  // silence
  rig.Run(1650);  // 3850: the silent half has been filled and is playing
  EXPECT_TRUE(IsActive(stream));
  // One half of silence is still counted: 352800 bytes less the 176400 passed at the 3300 ms
  // change.
  EXPECT_EQ(stream->GetRemaining(), 176400);
  rig.Run(550);  // 4400: the second change of half
  EXPECT_FALSE(IsActive(stream));
}

TEST_F(SoundStream, ALoopingHalfSecondSoundLeavesTwoCopiesInEachHalf) {
  auto stream = Start(0.5f, true, false);
  // Half a second is 22050 frames, so the 44100 frames of a half hold the sound twice and the
  // copies meet at index 22050.
  std::vector<int16_t> first = Half(stream, 1);
  ASSERT_EQ(first.size(), 44100u);
  EXPECT_EQ(first[0], A(0));
  EXPECT_EQ(first[22049], A(22049));
  EXPECT_EQ(first[22050], A(0));
  EXPECT_EQ(first[44099], A(22049));
  rig.Run(550);
  std::vector<int16_t> second = Half(stream, 2);
  EXPECT_EQ(second[0], A(0));
  EXPECT_EQ(second[22050], A(0));
  rig.Run(20000);
  EXPECT_TRUE(IsActive(stream));
}

TEST_F(SoundStream, AQueuedSoundTakesOverInTheSameFillFromItsBeginning) {
  auto owner = std::make_shared<TRecordingOwner>();
  auto nextOwner = std::make_shared<TRecordingOwner>();
  auto stream = Start(1.5f, false, false, owner);
  // The first sound has 66150 frames. The second half starts at frame 44100, so the data runs out
  // after 22050 frames and the other 22050 come from the queued sound.
  ASSERT_TRUE(stream->QueueNext(Spooler(1.0f, kBaseB), nextOwner));
  rig.Run(550);
  std::vector<int16_t> second = Half(stream, 2);
  EXPECT_EQ(second[22049], A(66149));  // the last frame of the first sound
  EXPECT_EQ(second[22050], B(0));      // followed at once by the next one
  EXPECT_EQ(second[44099], B(22049));
  EXPECT_FALSE(stream->HasQueued());
  // The switch happened inside a pass, but the first owner is kept aside until the events are
  // delivered.
  EXPECT_TRUE(stream->HasDoneOwner());
  EXPECT_EQ(stream->GetCurrentOwner(), nextOwner);
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(owner->done, 1);
  EXPECT_FALSE(stream->HasDoneOwner());
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(owner->done, 1);  // once
}

TEST_F(SoundStream, ANextSoundQueuedWhileDrainingKeepsItsOwnLastHalf) {
  auto stream = Start(1.0f, false, false);
  rig.Run(1100);  // data used up at 550, the silent half filled at 1100
  EXPECT_EQ(stream->GetRemaining(), 176400);
  ASSERT_TRUE(stream->QueueNext(Spooler(1.5f, kBaseB), {}));
  rig.Run(1100);  // 2200: the switch
  EXPECT_EQ(Half(stream, 2).front(), B(0));
  // The switch puts the count back to two halves. With the 176400 left over from the first sound,
  // the stream would end one change of half too early and lose the tail.
  EXPECT_EQ(stream->GetRemaining(), 352800);
  rig.Run(1100);  // 3300: the tail of the next sound
  EXPECT_EQ(Half(stream, 1).front(), B(44100));
  EXPECT_EQ(Half(stream, 1)[22049], B(66149));
  rig.Run(1100);  // 4400: that tail is playing now, and must not be cut off
  EXPECT_TRUE(IsActive(stream));
  rig.Run(1100);  // 5500
  EXPECT_FALSE(IsActive(stream));
}

TEST_F(SoundStream, ANextSoundQueuedBehindAOncePlayedSoundIsPlayed) {
  auto stream = Start(1.5f, false, true);
  ASSERT_TRUE(stream->QueueNext(Spooler(3.0f, kBaseB), {}));
  uint32_t status = 0;
  stream->GetDeviceBuffer()->GetStatus(&status);
  // A sound played once runs through a buffer that does not loop. Queuing another has to turn
  // looping on, or the device would stop at the end of the ring at 2000 ms.
  EXPECT_EQ(status, pds::DSBSTATUS_PLAYING | pds::DSBSTATUS_LOOPING);
  rig.Run(550);
  EXPECT_EQ(Half(stream, 2)[22050], B(0));
  rig.Run(2200);  // well past the end of the ring
  stream->GetDeviceBuffer()->GetStatus(&status);
  EXPECT_NE(status & pds::DSBSTATUS_PLAYING, 0u);
  EXPECT_TRUE(IsActive(stream));
}

TEST_F(SoundStream, VolumesMapToHundredthsOfADecibel) {
  auto stream = Start(1.0f, true, false);
  // Between 0 and 1 the level is (volume - 1) * 5000, so 0.25 gives -3750. Exactly 0 drops to
  // -10000, values above 1 are held at 0, and a negative volume gives -5000.
  struct Case {
    float volume;
    int32_t level;
  } cases[] = {{0.0f, -10000}, {0.25f, -3750}, {0.5f, -2500}, {1.0f, 0}, {1.5f, 0}, {-0.5f, -5000}};
  for (const Case& c : cases) {
    stream->SetVolume(c.volume);
    // No case expects 1, so a GetVolume that wrote nothing would show up.
    int32_t level = 1;
    stream->GetDeviceBuffer()->GetVolume(&level);
    EXPECT_EQ(level, c.level) << c.volume;
  }
}

TEST_F(SoundStream, DeviceFailuresAreLoggedWithTheirLines) {
  TDebugLogCapture log;
  rig.audio.FailNext(pds::Op::CreateBuffer, pds::DSERR_OUTOFMEMORY);
  auto stream = TSoundStream::Create(rig.manager.get(), Spooler(1.0f), false, 0, {});
  EXPECT_FALSE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  EXPECT_TRUE(log.Contains("DX Error:  (0x8007000e), File .\\soundstream, Line 233"));
  EXPECT_EQ(stream->GetDeviceBuffer(), nullptr);

  auto other = Start(3.0f, false, false);
  // Set after Start, whose first fill needs a lock of its own, so that the failure hits the fill
  // at 550 ms.
  rig.audio.FailNext(pds::Op::Lock, pds::DSERR_BUFFERLOST);
  rig.Run(550);
  EXPECT_TRUE(log.Contains("Line 409"));
  EXPECT_FALSE(IsActive(other));  // a buffer that cannot be written ends the stream
}

TEST(SoundStreamNoDevice, StreamsRunOnTheirClockAndEndAfterTheirLength) {
  TDebugLogCapture log;
  TSoundRig rig(false);
  EXPECT_FALSE(rig.initResult);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("DX Error:  (0x88780078), File .\\soundmanager, Line 163"));

  auto owner = std::make_shared<TRecordingOwner>();
  auto stream = TSoundStream::Create(rig.manager.get(),
                                     std::make_unique<TStreamSpooler>(std::make_shared<TPatternSource>(44100, 2, 66150)),
                                     false, 0, owner);
  // Without a device there is no buffer to create, yet the stream can still be played and queued
  // behind; its end then comes from elapsed time alone.
  EXPECT_FALSE(stream->CreateBuffer(44100, 2, 16, 2.0f));
  stream->Play(false);
  ASSERT_TRUE(stream->QueueNext(std::make_unique<TStreamSpooler>(std::make_shared<TPatternSource>(44100, 2, 44100)),
                                {}));
  rig.Run(1650);  // 1.5 s: over at the pass after 1.5 s, the next sound goes on
  EXPECT_EQ(rig.manager->GetActiveStreams().size(), 1u);
  EXPECT_TRUE(stream->HasDoneOwner());
  rig.Run(550);
  EXPECT_EQ(rig.manager->GetActiveStreams().size(), 1u);
  // The next sound began at the 1650 ms pass, so at 2750 ms it has run 1100 ms of its 1000.
  rig.Run(550);  // 1.1 s of the 1 s next sound
  EXPECT_EQ(rig.manager->GetActiveStreams().size(), 0u);
  stream.reset();
  rig.manager->DeliverStreamEvents();
  EXPECT_EQ(owner->done, 1);
}

TEST(SoundSpooler, FillsWrapAndEndWithoutSpinning) {
  auto source = std::make_shared<TPatternSource>(8000, 1, 10);  // 20 bytes
  TStreamSpooler spooler(source);
  // Filled with 99 so that silence written by the spooler differs from samples it left untouched.
  std::vector<int16_t> out(16, 99);
  uint32_t written = 0;
  EXPECT_FALSE(spooler.Fill(32, out.data(), &written, false));
  EXPECT_EQ(written, 20u);
  EXPECT_EQ(out[9], TPatternSource::Value(1, 9));
  EXPECT_EQ(out[10], 0);  // the rest silent

  spooler.Rewind();
  // Looping, 32 bytes are the 20 of the source and 12 more from its start, which leaves the
  // position at 12.
  EXPECT_TRUE(spooler.Fill(32, out.data(), &written, true));
  EXPECT_EQ(written, 32u);
  EXPECT_EQ(out[10], TPatternSource::Value(1, 0));
  EXPECT_EQ(spooler.GetPosition(), 12u);

  TStreamSpooler empty(std::make_shared<TPatternSource>(8000, 1, 0));
  // A looping fill of an empty source has to give up, since going back to the start brings no
  // data.
  EXPECT_FALSE(empty.Fill(32, out.data(), &written, true));
  EXPECT_EQ(written, 0u);

  TStreamSpooler stereo(std::make_shared<TPatternSource>(44100, 2, 44100));
  stereo.Seek(0.5f);
  // Positions count bytes: half a second is 22050 frames of 4 bytes.
  EXPECT_EQ(stereo.GetPosition(), 22050u * 4u);
  stereo.Rewind();
  EXPECT_EQ(stereo.GetPosition(), 0u);
}
