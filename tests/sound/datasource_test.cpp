// Sound data sources over real Ogg Vorbis files: the decoder choice, memory or streamed sources, seeks, damage.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/sound/tmemdatasource.h"
#include "core/sound/toggdatasource.h"
#include "core/sound/tstreamspooler.h"
#include "oggfixture.h"

namespace {

class SoundDataSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSoundDecoders();
    RegisterOggDecoder();
  }
  void TearDown() override {
    ClearSoundDecoders();
    SetConfig("keepogguncompressed", "");
  }

  static std::vector<unsigned char> ReadAll(TSoundDataSource& source, uint32_t chunk = 4096) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(chunk);
    for (uint32_t position = 0;;) {
      const uint32_t got = source.Read(buffer.data(), position, chunk);
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
      position += got;
      if (got < chunk) break;
    }
    return out;
  }
};

}  // namespace

TEST_F(SoundDataSource, PreloadedShortSoundsAreDecodedIntoMemory) {
  TMemoryOgg effect("audio/sfx/ping.ogg", EncodeOgg(1.0f, 22050, 1));
  TMemoryOgg music("audio/music.ogg", EncodeOgg(3.0f, 44100, 2));
  EXPECT_LT(effect.Bytes().size(), 20000u);

  struct Case {
    const char* name;
    bool streamed;
    bool keep;
    bool memory;
  } cases[] = {
      {"audio/sfx/ping.ogg", false, false, true},
      {"audio/music", false, false, false},  // no extension: the registry scan, then the ".ogg" fallback
      {"audio/music", true, false, false},
      {"audio/music.ogg", false, true, true},
      {"audio/music.ogg", true, true, false},
  };
  for (const Case& c : cases) {
    SetConfig("keepogguncompressed", c.keep ? "1" : "");
    std::shared_ptr<TSoundDataSource> source = OpenSoundData(c.name, c.streamed);
    ASSERT_TRUE(source) << c.name;
    EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.memory) << c.name;
    EXPECT_EQ(dynamic_cast<TOggDataSource*>(source.get()) != nullptr, !c.memory) << c.name;
  }
  auto ping = OpenSoundData("audio/sfx/ping.ogg", false);
  EXPECT_EQ(ping->GetSampleRate(), 22050);
  EXPECT_EQ(ping->GetChannels(), 1);
  EXPECT_NEAR(ping->GetLength(), 1.0f, 0.001f);
  EXPECT_EQ(ping->GetSize(), 22050u * 2u);
  EXPECT_FALSE(OpenSoundData("audio/absent", false));
  EXPECT_FALSE(OpenSoundData("audio/absent.wav", false));
}

TEST_F(SoundDataSource, AllThreeFormsDecodeTheSameBytesAndSeekByFrames) {
  TMemoryOgg music("audio/music.ogg", EncodeOgg(2.5f, 44100, 2));
  TOggDataSource streamed;
  ASSERT_TRUE(streamed.Open("audio/music.ogg", true));
  TOggDataSource copied;
  ASSERT_TRUE(copied.Open("audio/music", false));
  TMemDataSource memory(copied);
  EXPECT_EQ(streamed.GetSize(), 110250u * 4u);
  const std::vector<unsigned char> a = ReadAll(streamed);
  EXPECT_EQ(a.size(), streamed.GetSize());
  EXPECT_EQ(ReadAll(copied, 1000), a);
  EXPECT_EQ(ReadAll(memory, 777), a);
  EXPECT_EQ(memory.GetSize(), a.size());

  // The same file's bytes handed over in memory.
  TOggDataSource given;
  ASSERT_TRUE(given.OpenBytes("given", music.Bytes()));
  EXPECT_EQ(ReadAll(given, 999), a);
  EXPECT_FALSE(given.OpenBytes("empty", {}));

  // A stereo read at byte 400 starts at frame 100; a read at 0 after the end starts over.
  std::vector<unsigned char> part(64);
  ASSERT_EQ(streamed.Read(part.data(), 400, 64), 64u);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), a.begin() + 400));
  ASSERT_EQ(streamed.Read(part.data(), 464, 64), 64u);  // where the decoder stands
  EXPECT_TRUE(std::equal(part.begin(), part.end(), a.begin() + 464));
  ASSERT_EQ(streamed.Read(part.data(), 0, 64), 64u);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), a.begin()));
  EXPECT_EQ(streamed.Read(part.data(), static_cast<uint32_t>(a.size()) + 4000, 64), 0u);

  // A looping spooler over the file wraps to the start without a gap.
  TStreamSpooler spooler(std::make_shared<TMemDataSource>(copied));
  spooler.Seek(2.0f);
  std::vector<unsigned char> wrapped(a.size() - 352800 + 1000);
  uint32_t written = 0;
  EXPECT_TRUE(spooler.Fill(static_cast<uint32_t>(wrapped.size()), wrapped.data(), &written, true));
  EXPECT_TRUE(std::equal(wrapped.end() - 1000, wrapped.end(), a.begin()));
}

TEST_F(SoundDataSource, BadFilesAreLoggedAndNeverOverrun) {
  TDebugLogCapture log;
  std::vector<unsigned char> text(3000, 'x');
  TMemoryOgg notOgg("audio/text.ogg", text);
  EXPECT_FALSE(OpenSoundData("audio/text.ogg", false));
  EXPECT_TRUE(log.Contains("OGG file could not be opened"));
  TMemoryOgg empty("audio/empty.ogg", {});
  EXPECT_FALSE(OpenSoundData("audio/empty.ogg", true));
  EXPECT_FALSE(OpenSoundData("audio/empty.ogg", false));

  const std::vector<unsigned char> good = EncodeOgg(8.0f, 22050, 1);
  // Damage late in the file (a stretch of audio pages overwritten), and a file cut short there.
  std::vector<unsigned char> damaged = good;
  for (size_t i = damaged.size() * 7 / 10; i < damaged.size() * 7 / 10 + 600; ++i) damaged[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(good.size() * 7 / 10));
  TMemoryOgg d("audio/damaged.ogg", damaged);
  TMemoryOgg c("audio/cut.ogg", cut);
  for (const char* name : {"audio/damaged.ogg", "audio/cut.ogg"}) {
    for (bool streamed : {true, false}) {
      SetConfig("keepogguncompressed", streamed ? "" : "1");
      std::shared_ptr<TSoundDataSource> source = OpenSoundData(name, streamed);
      ASSERT_TRUE(source) << name;
      const std::vector<unsigned char> bytes = ReadAll(*source);
      EXPECT_LT(bytes.size(), 176400u * 2u) << name;
      EXPECT_GT(bytes.size(), 0u) << name;
      // A memory source holds what decoding gave, whatever the header claimed.
      if (!streamed) {
        EXPECT_EQ(source->GetSize(), bytes.size()) << name;
      }
      // Looped, the fill completes or ends: it never spins.
      TStreamSpooler spooler(source);
      std::vector<unsigned char> buffer(200000);
      uint32_t written = 0;
      spooler.Fill(static_cast<uint32_t>(buffer.size()), buffer.data(), &written, true);
      EXPECT_LE(written, buffer.size());
    }
  }
  EXPECT_TRUE(log.Contains("OGG file is damaged, playing stops here: audio/damaged.ogg"));
}

TEST_F(SoundDataSource, ReadsThatCutAFrameInTwoLoseNothing) {
  TDebugLogCapture log;
  // Chunk sizes that are no whole number of frames for three, six or two channels.
  const struct {
    int channels;
    uint32_t chunk;
  } cases[] = {{3, 4096}, {6, 1001}, {2, 4098}};
  for (const auto& c : cases) {
    TMemoryOgg file("audio/many.ogg", EncodeOgg(0.3f, 22050, c.channels));
    for (bool streamed : {true, false}) {
      TOggDataSource whole;
      ASSERT_TRUE(whole.Open("audio/many.ogg", streamed));
      const uint32_t frameBytes = static_cast<uint32_t>(c.channels) * 2u;
      const std::vector<unsigned char> reference = ReadAll(whole, frameBytes * 512);
      ASSERT_EQ(reference.size(), whole.GetSize()) << c.channels;
      TOggDataSource cut;
      ASSERT_TRUE(cut.Open("audio/many.ogg", streamed));
      EXPECT_EQ(ReadAll(cut, c.chunk), reference) << c.channels << " channels, chunks of " << c.chunk;
      // A seek into the middle of a frame starts at that byte.
      std::vector<unsigned char> part(40);
      ASSERT_EQ(cut.Read(part.data(), frameBytes * 100 + 3, 40), 40u);
      EXPECT_TRUE(std::equal(part.begin(), part.end(), reference.begin() + frameBytes * 100 + 3)) << c.channels;
    }
  }
  EXPECT_FALSE(log.Contains("damaged"));
}
