// Tests of the PNG, JPEG and JPEG-2000 decoders: buffer layout, pixel values, margins and bad files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/render/imagedecoder.h"
#include "image_testutil.h"

namespace {

using imagetest::Bgra;
using imagetest::Bytes;
using imagetest::Jp2Component;
using imagetest::PngSpec;

// Decodes small pictures made in memory with the PNG, JPEG and JPEG-2000 loaders and compares the
// square buffer they fill with values worked out by hand or by libjpeg. A test encodes a file,
// Serve registers its bytes under a logical name, the loader opens that name, and At reads the
// result by its side rather than its width. Files that must fail are judged by the return value
// together with the captured log. The list of JPEG-2000 formats is shared by the whole process and
// has to be filled before a JPEG-2000 load, so the fixture registers it around each test.
class ImageDecoder : public ::testing::Test {
 protected:
  void SetUp() override { RegisterJpeg2000Formats(); }
  // One test empties the format list midway, so it is filled again here for whatever runs next;
  // registering twice changes nothing.
  void TearDown() override { RegisterJpeg2000Formats(); }

  // The returned name belongs to files_, so it can be used until the fixture is destroyed after
  // the test body.
  const char* Serve(const std::string& name, Bytes bytes) { return files_.Serve(name, std::move(bytes)); }

  // Rows lie image.side pixels apart, not image.width: with side 512, pixel (5, 2) is at index 2 *
  // 512 + 5 = 1029. There is no bounds check, so x and y must stay below the side, but they may
  // point into the margin.
  static uint32_t At(const TDecodedImage& image, int x, int y) {
    return image.pixels[static_cast<size_t>(y) * image.side + x];
  }

  // Counts the stray pixels and asserts once, so a broken margin gives one failure instead of
  // thousands. This fits the PNG and JPEG loaders only; the JPEG-2000 loader repeats the picture's
  // edge into the margin.
  static void ExpectMarginZero(const TDecodedImage& image) {
    int nonZero = 0;
    for (int y = 0; y < image.side; ++y)
      for (int x = 0; x < image.side; ++x)
        if ((x >= image.width || y >= image.height) && At(image, x, y) != 0) ++nonZero;
    EXPECT_EQ(nonZero, 0);
  }

  // GoogleTest builds a new fixture for each test, so its destruction drops the asset paths before
  // the next test registers its own.
  imagetest::MemoryFiles files_;
};

// A 300 x 200 RGB picture whose pixel (x, y) is (x, y, x ^ y) in the low bytes.
TEST_F(ImageDecoder, PngLandsInTheTopLeftOfAZeroMarginedSquare) {
  PngSpec spec;
  spec.width = 300;
  spec.height = 200;
  // Columns 256 to 299 wrap in the byte: x = 260 stores 4. The check below masks with 255 to
  // match.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) spec.samples.insert(spec.samples.end(), {uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
  TDecodedImage image;
  ASSERT_TRUE(LoadPngImage(Serve("big.png", EncodePng(spec)), image));
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.height, 200);
  // The longer edge decides: 300 does not fit in 256, so the side is the next power of two.
  EXPECT_EQ(image.side, 512);
  EXPECT_FALSE(image.alphaInUse);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if (At(image, x, y) != Bgra(x & 255, y, (x ^ y) & 255, 255)) ++wrong;
  EXPECT_EQ(wrong, 0);
  ExpectMarginZero(image);
}

// One row of the table below; expected holds the picture alone, row by row, without the margin.
struct PngCase {
  const char* label;
  PngSpec spec;
  std::vector<uint32_t> expected;  // width x height pixels
  // What the loader reports, which is not the same as having a transparent pixel: the RGB key case
  // has one and still expects false.
  bool alphaInUse;
};

TEST_F(ImageDecoder, PngKindsDecodeToEightBitBgra) {
  // Sets only the fields that each case needs; palette, transparency, gamma and interlacing are
  // added afterwards. Colour type comes before bit depth, and both are ints, so the compiler will
  // not notice a swap.
  auto spec = [](int w, int h, int type, int depth, Bytes samples) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = type;
    s.bitDepth = depth;
    s.samples = std::move(samples);
    return s;
  };
  std::vector<PngCase> cases;
  {
    PngSpec s = spec(3, 1, 3, 8, {0, 1, 2});
    s.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    s.transparency = {0, 128};  // the third entry stays opaque
    cases.push_back(
        {"palette with transparency", s, {Bgra(255, 0, 0, 0), Bgra(0, 255, 0, 128), Bgra(0, 0, 255, 255)}, true});
  }
  {
    // Four 2-bit indexes are packed from the high bits down: 00, 01, 10, 11 pick palette entries
    // 0, 1, 2 and 3.
    PngSpec s = spec(4, 1, 3, 2, {0b00011011});
    s.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    cases.push_back({"2-bit palette",
                     s,
                     {Bgra(10, 20, 30, 255), Bgra(40, 50, 60, 255), Bgra(70, 80, 90, 255), Bgra(100, 110, 120, 255)},
                     false});
  }
  // The grey value fills all three colour channels, and the second byte of each pair becomes
  // alpha.
  cases.push_back(
      {"grey with alpha", spec(2, 1, 4, 8, {200, 50, 7, 255}), {Bgra(200, 200, 200, 50), Bgra(7, 7, 7, 255)}, true});
  // 16-bit samples keep their high byte.
  cases.push_back({"16-bit grey with alpha",
                   spec(2, 1, 4, 16, {0x12, 0x34, 0x80, 0x01, 0xFE, 0xFF, 0x00, 0xFF}),
                   {Bgra(0x12, 0x12, 0x12, 0x80), Bgra(0xFE, 0xFE, 0xFE, 0x00)},
                   true});
  // Only the first byte of each big-endian pair counts: AB CD gives AB, 01 02 gives 01 and 7F FF
  // gives 7F, with no rounding up.
  cases.push_back(
      {"16-bit RGB", spec(1, 1, 2, 16, {0xAB, 0xCD, 0x01, 0x02, 0x7F, 0xFF}), {Bgra(0xAB, 0x01, 0x7F, 255)}, false});
  // The three high bits 1, 0, 1 are the pixels and the other five are padding. A set bit must be
  // stretched to 255, not stay 1.
  cases.push_back({"1-bit grey",
                   spec(3, 1, 0, 1, {0b10100000}),
                   {Bgra(255, 255, 255, 255), Bgra(0, 0, 0, 255), Bgra(255, 255, 255, 255)},
                   false});
  {
    // The RGB key's pixels become transparent, but an RGB picture does not report alpha.
    PngSpec s = spec(2, 1, 2, 8, {1, 2, 3, 4, 5, 6});
    // The key is three big-endian 16-bit words, even for 8-bit samples: 1, 2, 3. It matches the
    // first pixel and not the second, which stays opaque.
    s.transparency = {0, 1, 0, 2, 0, 3};
    cases.push_back({"RGB with transparency key", s, {Bgra(1, 2, 3, 0), Bgra(4, 5, 6, 255)}, false});
  }
  {
    PngSpec s = spec(2, 1, 2, 8, {0, 100, 255, 30, 60, 90});
    // The expected values equal the stored samples, so a file that states this gamma must pass
    // without correction.
    s.gamma = 1 / 2.2;
    cases.push_back({"gamma 1/2.2 unchanged", s, {Bgra(0, 100, 255, 255), Bgra(30, 60, 90, 255)}, false});
  }
  {
    Bytes samples;
    std::vector<uint32_t> expected;
    // Nine pixels a side run one past the 8 x 8 block of Adam7 interlacing, so the passes also
    // have to handle a partial block. No sample wraps: the largest colour is 160 and the smallest
    // alpha is 255 - 64 = 191.
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        samples.insert(samples.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x + y), uint8_t(255 - x * y)});
        expected.push_back(Bgra(x * 20, y * 20, x + y, 255 - x * y));
      }
    PngSpec s = spec(9, 9, 6, 8, samples);
    s.interlaced = true;
    cases.push_back({"interlaced RGBA", s, expected, true});
  }

  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.label);
    TDecodedImage image;
    // The label doubles as the file name, so two cases should not share one.
    ASSERT_TRUE(LoadPngImage(Serve(std::string(c.label) + ".png", EncodePng(c.spec)), image));
    // A wrong size stops the test here, because the loops below index the buffer by the decoded
    // width and height.
    ASSERT_EQ(image.width, c.spec.width);
    ASSERT_EQ(image.height, c.spec.height);
    EXPECT_EQ(image.alphaInUse, c.alphaInUse);
    std::vector<uint32_t> got;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) got.push_back(At(image, x, y));
    EXPECT_EQ(got, c.expected);
    ExpectMarginZero(image);
  }
}

// Each damaged file must make the loader return false, leave no pixels, reset the width and write
// a log line that names the loader.
TEST_F(ImageDecoder, DamagedPngFailsWithALogLine) {
  PngSpec spec;
  spec.width = 40;
  spec.height = 30;
  for (int i = 0; i < 40 * 30 * 3; ++i) spec.samples.push_back(uint8_t(i * 7));
  const Bytes good = EncodePng(spec);
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes badCrc = good;
  // In a PNG the header's width takes bytes 16 to 19 and its height bytes 20 to 23. The flip
  // therefore changes the top byte of the height while the stored CRC stays as it was, and the two
  // no longer agree.
  badCrc[20] ^= 0x40;  // inside the header chunk's width field
  Bytes badData = good;
  // The first 45 bytes are the signature (8), the whole header chunk (25), the data chunk's length
  // and type (8) and four bytes of its data. The chunk structure thus stays readable and the
  // damage lies in the compressed data.
  for (size_t i = 45; i < badData.size() - 20; ++i) badData[i] = 0x5A;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty.png", {}},
      {"truncated.png", truncated},
      {"badcrc.png", badCrc},
      {"baddata.png", badData},
      {"notpng.png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each case has a capture of its own.
    TDebugLogCapture log;
    TDecodedImage image;
    // A stale value, so that the check for 0 below proves the loader resets the image when it
    // fails.
    image.width = 99;
    EXPECT_FALSE(LoadPngImage(Serve(c.name, c.bytes), image));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(log.Contains("LoadPngImage")) << c.name;
  }
  TDebugLogCapture log;
  TDecodedImage image;
  EXPECT_FALSE(LoadPngImage("missing.png", image));
  EXPECT_TRUE(log.Contains("missing.png"));
}

// The header alone decides: a claimed size beyond the limit is refused before anything is
// allocated for it, and the large limit lets a wide picture through.
TEST_F(ImageDecoder, SizeLimitsApplyToEveryDecoder) {
  // No samples are given: EncodePng fills the missing rows with zeros, and only the size matters
  // here.
  PngSpec wide;
  wide.width = 1100;
  wide.height = 10;
  wide.colorType = 0;
  Jp2Component strip;
  strip.samples.assign(1100 * 10, 5);
  using Loader = bool (*)(const char*, TDecodedImage&, int);
  struct Case {
    const char* name;
    // Default arguments are lost through a function pointer, so the limit is passed in each call.
    Loader load;
    Bytes bytes;
  };
  const Case cases[] = {
      {"wide.png", LoadPngImage, EncodePng(wide)},
      {"wide.jpg", LoadJpegImage, imagetest::EncodeJpeg(1100, 10, 1, Bytes(1100 * 10, 5), 50)},
      {"wide.jp2", LoadJpeg2000Image, imagetest::EncodeJpeg2000(false, 1100, 10, {strip}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* name = Serve(c.name, c.bytes);
    TDebugLogCapture log;
    TDecodedImage image;
    // The same file is loaded twice: 1100 is over the limit of 1024 and is refused, then the large
    // limit accepts it with side 2048, the next power of two.
    EXPECT_FALSE(c.load(name, image, kImageSideLimit));
    EXPECT_TRUE(log.Contains("1024 pixels"));
    ASSERT_TRUE(c.load(name, image, kLargeImageSideLimit));
    EXPECT_EQ(image.side, 2048);
  }

  TDebugLogCapture log;
  TDecodedImage image;
  // Even the large limit has a ceiling: a header claiming 5000 x 1 is refused.
  PngSpec tiny;
  Bytes bytes = EncodePng(tiny);
  // Writes 5000 big-endian into the width field, bytes 16 to 19: 00 00 13 88. The height stays 1.
  bytes[16] = 0;
  bytes[17] = 0;
  bytes[18] = 5000 >> 8;
  bytes[19] = 5000 & 255;
  // The CRC must match the patched header, or the load would fail on the checksum before the size
  // is judged. It covers 4 type bytes and 13 data bytes from offset 12, and is stored big-endian
  // at 29.
  const uLong crc = crc32(0, bytes.data() + 12, 17);  // chunk type and data of the header
  for (int i = 0; i < 4; ++i) bytes[29 + i] = uint8_t(crc >> (24 - 8 * i));
  EXPECT_FALSE(LoadPngImage(Serve("huge.png", bytes), image, kLargeImageSideLimit));
  EXPECT_TRUE(log.Contains("exceeds 4096"));
}

// A side of 0 means refused, and that is the answer for empty and negative sizes as well.
TEST(ImageSide, IsTheSmallestPowerOfTwoWithinTheLimit) {
  struct Case {
    int width, height, limit, side;
  };
  // The limit applies to the side, not to the picture: 600 x 300 would fit in 1000, but its side
  // would be 1024, so the result is 0. The largest int checks that the search for a power of two
  // ends without overflow.
  const Case cases[] = {{1, 1, 1024, 1},     {3, 2, 1024, 4},         {300, 200, 1024, 512}, {1024, 1, 1024, 1024},
                        {1025, 1, 1024, 0},  {1100, 10, 4096, 2048},  {0, 5, 1024, 0},       {5, -1, 1024, 0},
                        {600, 300, 1000, 0}, {0x7FFFFFFF, 1, 4096, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ImageSideFor(c.width, c.height, c.limit), c.side) << c.width << "x" << c.height << " limit " << c.limit;
}

TEST_F(ImageDecoder, JpegPixelsArriveAsBgrWithOpaqueAlpha) {
  // A flat grey survives the round trip exactly.
  TDecodedImage grey;
  ASSERT_TRUE(LoadJpegImage(Serve("grey.jpg", imagetest::EncodeJpeg(3, 2, 1, Bytes(6, 77), 100)), grey));
  EXPECT_EQ(grey.width, 3);
  EXPECT_EQ(grey.height, 2);
  EXPECT_EQ(grey.side, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(grey, x, y), Bgra(77, 77, 77, 255));
  ExpectMarginZero(grey);

  // A colour picture matches libjpeg's own decode of the same bytes, row for row.
  Bytes samples;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 37; ++x) samples.insert(samples.end(), {uint8_t(x * 6), uint8_t(y * 12), uint8_t(200 - x - y)});
  const Bytes file = imagetest::EncodeJpeg(37, 20, 3, samples, 90);
  int width = 0, height = 0;
  // JPEG is lossy, so the expected pixels cannot be worked out from the samples; a direct libjpeg
  // decode of the same bytes supplies them.
  const std::vector<uint32_t> reference = imagetest::ReferenceDecodeJpeg(file, &width, &height);
  TDecodedImage colour;
  ASSERT_TRUE(LoadJpegImage(Serve("colour.jpg", file), colour));
  ASSERT_EQ(colour.width, 37);
  ASSERT_EQ(colour.height, 20);
  EXPECT_EQ(colour.side, 64);
  std::vector<uint32_t> got;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 37; ++x) got.push_back(At(colour, x, y));
  EXPECT_EQ(got, reference);
  ExpectMarginZero(colour);
}

// libjpeg's standard error handler exits the process, so the loader has to turn such errors into a
// false return for this test to reach its end.
TEST_F(ImageDecoder, DamagedJpegFailsTheLoadAndTheProcessGoesOn) {
  Bytes samples;
  for (int i = 0; i < 64 * 48 * 3; ++i) samples.push_back(uint8_t(i * 13));
  const Bytes good = imagetest::EncodeJpeg(64, 48, 3, samples, 90);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* logged;
  };
  // For a file that is cut short libjpeg itself only warns and fills in the missing rows, so
  // refusing the halfway file is up to the loader.
  const Case cases[] = {
      {"empty.jpg", {}, "Empty input file"},
      {"header.jpg", Bytes(good.begin(), good.begin() + 100), "Premature end of JPEG file"},
      {"halfway.jpg", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
       "Premature end of JPEG file"},
      {"garbage.jpg", Bytes(300, 0x41), "LoadJpegImage: cannot decode garbage.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDebugLogCapture log;
    TDecodedImage image;
    EXPECT_FALSE(LoadJpegImage(Serve(c.name, c.bytes), image));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(log.Contains(c.logged)) << (log.Lines().empty() ? "" : log.Lines().back());
  }
  // Losing only the end marker loses no pixel: the picture loads and the warning is logged.
  TDebugLogCapture log;
  TDecodedImage image;
  // The last two bytes are the end marker, FF D9. All picture data is still there, so the same
  // warning must not fail this load.
  EXPECT_TRUE(LoadJpegImage(Serve("noend.jpg", Bytes(good.begin(), good.end() - 2)), image))
      << (log.Lines().empty() ? "" : log.Lines().back());
  EXPECT_TRUE(log.Contains("Premature end of JPEG file"));
  EXPECT_FALSE(LoadJpegImage("missing.jpg", image));
}

// 3 x 2 RGB samples: red 10..60, green 100..150, blue 200..250 across the rows.
std::vector<Jp2Component> Rgb3x2() {
  // One block of samples per component, not interleaved: the first pixel takes the first value of
  // each, giving 10, 100, 200.
  return {{{10, 20, 30, 40, 50, 60}, 8, false},
          {{100, 110, 120, 130, 140, 150}, 8, false},
          {{200, 210, 220, 230, 240, 250}, 8, false}};
}

// The same picture goes through both formats, and the encoding is lossless, so the samples must
// come back exactly.
TEST_F(ImageDecoder, Jpeg2000FileAndCodeStreamRepeatTheirEdgesIntoTheMargin) {
  for (bool codeStream : {false, true}) {
    SCOPED_TRACE(codeStream ? "code stream" : "JP2 file");
    TDecodedImage image;
    ASSERT_TRUE(LoadJpeg2000Image(
        Serve(codeStream ? "rgb.jpc" : "rgb.jp2", imagetest::EncodeJpeg2000(codeStream, 3, 2, Rgb3x2(), false)),
        image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.side, 4);
    EXPECT_FALSE(image.alphaInUse);
    const uint32_t row0[] = {Bgra(10, 100, 200, 255), Bgra(20, 110, 210, 255), Bgra(30, 120, 220, 255)};
    const uint32_t row1[] = {Bgra(40, 130, 230, 255), Bgra(50, 140, 240, 255), Bgra(60, 150, 250, 255)};
    // The side is 4 for a 3 x 2 picture: column 3 repeats column 2, and rows 2 and 3 repeat row 1,
    // its own repeated column included.
    const std::vector<uint32_t> expected = {row0[0], row0[1], row0[2], row0[2], row1[0], row1[1], row1[2], row1[2],
                                            row1[0], row1[1], row1[2], row1[2], row1[0], row1[1], row1[2], row1[2]};
    EXPECT_EQ(std::vector<uint32_t>(image.pixels.get(), image.pixels.get() + 16), expected);
  }
}

TEST_F(ImageDecoder, Jpeg2000ComponentsAndPrecisions) {
  struct Case {
    const char* label;
    std::vector<Jp2Component> components;
    bool grey;
    std::vector<uint32_t> expected;  // 2 x 1
    bool alphaInUse;
  };
  // Precisions other than 8 bits are shifted, not scaled: the 4-bit 15 becomes 15 * 16 = 240
  // rather than 255, and the 12-bit 0xABC becomes 0xAB.
  const Case cases[] = {
      {"RGBA",
       {{{1, 2}, 8, false}, {{3, 4}, 8, false}, {{5, 6}, 8, false}, {{0, 200}, 8, true}},
       false,
       {Bgra(1, 3, 5, 0), Bgra(2, 4, 6, 200)},
       true},
      {"grey", {{{0, 255}, 8, false}}, true, {Bgra(0, 0, 0, 255), Bgra(255, 255, 255, 255)}, false},
      {"grey with alpha",
       {{{9, 90}, 8, false}, {{128, 255}, 8, true}},
       true,
       {Bgra(9, 9, 9, 128), Bgra(90, 90, 90, 255)},
       true},
      // 4-bit samples move up, 12-bit samples keep their top 8 bits.
      {"4-bit grey", {{{1, 15}, 4, false}}, true, {Bgra(16, 16, 16, 255), Bgra(240, 240, 240, 255)}, false},
      {"12-bit RGB",
       {{{0xABC, 0x123}, 12, false}, {{0x0FF, 0xFFF}, 12, false}, {{0x800, 0x010}, 12, false}},
       false,
       {Bgra(0xAB, 0x0F, 0x80, 255), Bgra(0x12, 0xFF, 0x01, 255)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TDecodedImage image;
    ASSERT_TRUE(LoadJpeg2000Image(
        Serve(std::string(c.label) + ".jp2", imagetest::EncodeJpeg2000(false, 2, 1, c.components, c.grey)), image));
    EXPECT_EQ(image.alphaInUse, c.alphaInUse);
    EXPECT_EQ(std::vector<uint32_t>({At(image, 0, 0), At(image, 1, 0)}), c.expected);
    EXPECT_EQ(At(image, 1, 1), c.expected[1]);  // the margin repeats the last pixel
  }
}

TEST_F(ImageDecoder, DamagedOrUnknownJpeg2000FailsWithALogLine) {
  const Bytes good = imagetest::EncodeJpeg2000(false, 3, 2, Rgb3x2(), false);
  const Bytes stream = imagetest::EncodeJpeg2000(true, 3, 2, Rgb3x2(), false);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The 40-byte piece ends before the code stream begins. The two cut files lose the end marker
  // and a few bytes before it, and the last case is a whole file of another kind.
  const Case cases[] = {
      {"empty.jp2", {}},
      {"header.jp2", Bytes(good.begin(), good.begin() + 40)},
      {"cut.jp2", Bytes(good.begin(), good.end() - 12)},
      {"cut.jpc", Bytes(stream.begin(), stream.end() - 10)},
      {"png.jp2", EncodePng(PngSpec())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDebugLogCapture log;
    TDecodedImage image;
    EXPECT_FALSE(LoadJpeg2000Image(Serve(c.name, c.bytes), image));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(log.Contains("LoadJpeg2000Image: cannot decode"));
  }
  // Without the registration no format is known.
  ClearJpeg2000Formats();
  TDebugLogCapture log;
  TDecodedImage image;
  // These bytes are undamaged, so the empty format list alone makes the load fail. TearDown fills
  // the list again.
  EXPECT_FALSE(LoadJpeg2000Image(Serve("good.jp2", good), image));
  EXPECT_TRUE(log.Contains("unknown format"));
}

// Big-endian 32-bit field of a code stream's SIZ marker segment.
void PutSizField(Bytes& stream, size_t offset, uint32_t value) {
  // The top byte goes first: 1024 is written as 00 00 04 00.
  for (int i = 0; i < 4; ++i) stream[offset + i] = uint8_t(value >> (24 - 8 * i));
}

TEST_F(ImageDecoder, Jpeg2000WithMoreComponentsThanAPictureUsesIsRefusedBeforeDecoding) {
  Jp2Component plane;
  plane.samples.assign(8 * 8, 7);
  // A tiny stream whose header declares 1024 x 1024 in 512 components: gigabytes once decoded.
  Jp2Component dot;
  dot.samples.assign(1, 7);
  // A bare code stream has no boxes in front, so the header fields sit at fixed offsets.
  // Components of one pixel keep the file under 8 KB even with 512 of them.
  Bytes huge = imagetest::EncodeJpeg2000(true, 1, 1, std::vector<Jp2Component>(512, dot), false);
  ASSERT_EQ(huge[2], 0xFF);
  ASSERT_EQ(huge[3], 0x51);  // SIZ follows SOC
  // After the start marker (2 bytes) come the SIZ marker, its length and the capabilities (2 bytes
  // each), so the width is at 8 and the height at 12. The tile size at 24 and 28 must grow too, or
  // the header would declare about a million tiles.
  PutSizField(huge, 8, 1024);   // image width and height
  PutSizField(huge, 12, 1024);
  PutSizField(huge, 24, 1024);  // one tile over all of it
  PutSizField(huge, 28, 1024);
  EXPECT_LT(huge.size(), 8192u);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"five.jpc", imagetest::EncodeJpeg2000(true, 8, 8, std::vector<Jp2Component>(5, plane), false)},
      {"five.jp2", imagetest::EncodeJpeg2000(false, 8, 8, std::vector<Jp2Component>(5, plane), false)},
      {"huge.jpc", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDebugLogCapture log;
    TDecodedImage image;
    EXPECT_FALSE(LoadJpeg2000Image(Serve(c.name, c.bytes), image, kImageSideLimit));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(log.Contains("too many components")) << c.name;
  }
  // Four components (colour and opacity) are still a picture.
  TDecodedImage image;
  // Four is the largest count accepted and five, tested above, the first one refused.
  std::vector<Jp2Component> rgba(4, plane);
  rgba[3].alpha = true;
  EXPECT_TRUE(LoadJpeg2000Image(Serve("four.jp2", imagetest::EncodeJpeg2000(false, 8, 8, rgba, false)), image));
  EXPECT_TRUE(image.alphaInUse);
}

// Runs without the fixture, so it empties the list itself first and leaves both formats registered
// at the end.
TEST(Jpeg2000Formats, RegistrationHoldsExactlyTheFileAndTheCodeStream) {
  ClearJpeg2000Formats();
  EXPECT_EQ(GetJpeg2000FormatCount(), 0);
  RegisterJpeg2000Formats();
  RegisterJpeg2000Formats();  // a second run changes nothing
  ASSERT_EQ(GetJpeg2000FormatCount(), 2);
  EXPECT_STREQ(GetJpeg2000Format(0)->name, "jp2");
  EXPECT_STREQ(GetJpeg2000Format(0)->extension, "jp2");
  EXPECT_STREQ(GetJpeg2000Format(0)->description, "JPEG-2000 JP2 File Format Syntax (ISO/IEC 15444-1)");
  EXPECT_STREQ(GetJpeg2000Format(1)->name, "jpc");
  EXPECT_STREQ(GetJpeg2000Format(1)->extension, "jpc");
  EXPECT_STREQ(GetJpeg2000Format(1)->description, "JPEG-2000 Code Stream Syntax (ISO/IEC 15444-1)");
  // An index equal to the count gives null, so a caller can walk the list until then.
  EXPECT_EQ(GetJpeg2000Format(2), nullptr);
}

}  // namespace
