// Tests of texture names, options and keys, and of the loader from file to surface on a recording surface.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/tsettings.h"
#include "core/render/imagedecoder.h"
#include "core/render/texturename.h"
#include "core/render/ttexturedata.h"
#include "image_testutil.h"

namespace {

using imagetest::Bgra;
using imagetest::Bytes;
using imagetest::PngSpec;

// Stands in for the display: records the surface asked for and the pixels uploaded.
class RecordingTextureData : public TTextureData {
 public:
  // The answer RequiresSquareTextures gives the loader; set it before Load.
  bool square = false;
  // False plays a device that cannot make the surface at the moment.
  bool createResult = true;
  // One entry per CreateSurface call, so a test sees how often a surface was asked for as well as
  // its size.
  std::vector<std::pair<int, int>> created;
  std::vector<uint32_t> uploaded;
  // In pixels, not bytes: SetPixels copies stride x height 32-bit values.
  int uploadStride = 0;
  int uploadHeight = 0;

  void FreeSurface() override {}
  bool Restore() override { return false; }
  bool SetPixels(int stride, int height, const uint32_t* pixels) override {
    uploadStride = stride;
    uploadHeight = height;
    // Copies the pixels, so they can be checked after Load whatever happens to the loader's own
    // buffer.
    uploaded.assign(pixels, pixels + static_cast<size_t>(stride) * height);
    return true;
  }
  bool CreateSurface(int width, int height, bool) override {
    created.emplace_back(width, height);
    // The base class's surface size is set even when the call then reports failure.
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    return createResult;
  }
  void Blit(int, int, const TRect*, const TTextureRef&) override {}
  void Clear() override {}
  bool Lock(uint32_t**, int*) override { return false; }
  void Unlock() override {}
  // Needs an earlier SetPixels; without one the vector is empty and the index runs outside it.
  uint32_t Uploaded(int x, int y) const { return uploaded[static_cast<size_t>(y) * uploadStride + x]; }

 protected:
  bool RequiresSquareTextures() const override { return square; }
};

// Gives every sample the same value, so in an RGBA picture alpha equals the colours. The channel
// count is right for the types 0, 2 and 6 only.
Bytes Png(int width, int height, int colorType, uint8_t value) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colorType = colorType;
  const int channels = colorType == 6 ? 4 : colorType == 0 ? 1 : 3;
  spec.samples.assign(static_cast<size_t>(width) * height * channels, value);
  return EncodePng(spec);
}

class TextureLoad : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so a value set in one test would otherwise reach
  // the next.
  void TearDown() override { TSettings::Instance().Clear(); }
  imagetest::MemoryFiles files_;
};

TEST(TextureName, KeysMarksAndRequestFlags) {
  // The option text stays part of the key, so the same file with other options gets a key of its
  // own.
  EXPECT_EQ(std::string(MakeTextureAssetKey("images/a.png?alpha", false, false, false).CStr()),
            "images/a.png?alpha:tex");
  EXPECT_EQ(std::string(MakeTextureAssetKey("images\\menu\\a.png", false, false, false).CStr()),
            "images/menu/a.png:tex");
  EXPECT_EQ(std::string(MakeTextureAssetKey("a", true, true, false).CStr()), "a:a:m:tex");
  EXPECT_EQ(std::string(MakeTextureAssetKey("cursor.png", false, false, true).CStr()), "cursor.png:s:tex");
  // Unlike the plain key above, the masked key keeps its backslashes as they were given.
  EXPECT_EQ(std::string(MakeMaskedTextureAssetKey("a\\b.jpg", "b.mask", true, false).CStr()), "a\\b.jpg:b.mask:m:tex");
  EXPECT_EQ(std::string(MakeMaskedTextureAssetKey("a.jpg", "m", false, true).CStr()), "a.jpg:m:s:tex");
  EXPECT_EQ(std::string(MakeRenderTargetTextureKey(reinterpret_cast<const void*>(0x1234abcd)).CStr()),
            "1234abcd:tex:r");

  struct Case {
    int bits;
    uint8_t flags;
  };
  // Value 1 adds mipmaps. Value 2 fixes alpha on, and value 4 alone turns detection off without
  // setting alpha. With both, as in 6 and 7, alpha wins; with neither, alpha is detected from the
  // picture.
  const Case cases[] = {{0, kTextureDetectAlpha}, {1, kTextureDetectAlpha | kTextureMipMap}, {2, kTextureAlpha}, {4, 0},
                        {6, kTextureAlpha},       {7, kTextureAlpha | kTextureMipMap}};
  for (const Case& c : cases) EXPECT_EQ(TextureFlagsForRequest(c.bits), c.flags) << "bits " << c.bits;
}

TEST(TextureName, OptionsAreFoundAnywhereAfterTheLastQuestionMark) {
  // The cut is at the last question mark, so an earlier one stays in the file name. The option
  // text keeps its own mark.
  const TTextureName split = SplitTextureName("odd?name.png?mipmap,alpha");
  EXPECT_EQ(std::string(split.file.CStr()), "odd?name.png");
  EXPECT_EQ(std::string(split.optionText.CStr()), "?mipmap,alpha");
  EXPECT_EQ(SplitTextureName("plain.png").optionText.Length(), 0);

  struct Case {
    const char* text;
    uint8_t set;
    uint8_t clear;
  };
  // Options are found as substrings, with no separator needed, so "mipmapXalpha" sets both. "slow"
  // stands for simple and large together, "alpha" also clears detection because it settles the
  // question, and an unknown word changes nothing.
  const Case cases[] = {{"slow", kTextureSimple | kTextureLarge, 0},
                        {"simple", kTextureSimple, 0},
                        {"alpha", kTextureAlpha, kTextureDetectAlpha},
                        {"mipmap", kTextureMipMap, 0},
                        {"mipmapXalpha", kTextureMipMap | kTextureAlpha, kTextureDetectAlpha},
                        {"fast", 0, 0}};
  for (const Case& c : cases) {
    const TTextureOptionFlags flags = ParseTextureOptions(c.text);
    EXPECT_EQ(flags.set, c.set) << c.text;
    EXPECT_EQ(flags.clear, c.clear) << c.text;
  }
}

TEST_F(TextureLoad, PictureSitsTopLeftOnTheSurfaceTheDeviceWants) {
  files_.Serve("wide.png", Png(600, 300, 2, 40));
  for (bool square : {false, true}) {
    SCOPED_TRACE(square ? "square-only device" : "any device");
    RecordingTextureData data;
    data.square = square;
    ASSERT_TRUE(data.Load("wide.png", nullptr));
    // Each edge goes to its own power of two, 600 to 1024 and 300 to 512, unless the device wants
    // squares; then the longer edge serves for both.
    const int height = square ? 1024 : 512;
    ASSERT_EQ(data.created, (std::vector<std::pair<int, int>>{{1024, height}}));
    // The offsets are half the unused space: (1024 - 600) / 2 = 212 across, and (512 - 300) / 2 =
    // 106 or (1024 - 300) / 2 = 362 down. The pixels themselves still start at (0, 0).
    EXPECT_EQ(data.GetHorizontalOffset(), 212);
    EXPECT_EQ(data.GetVerticalOffset(), square ? 362 : 106);
    EXPECT_EQ(data.GetImageWidth(), 600);
    EXPECT_EQ(data.GetImageHeight(), 300);
    EXPECT_EQ(std::string(data.GetFileName().CStr()), "wide.png");
    EXPECT_EQ(data.uploadStride, 1024);
    EXPECT_EQ(data.uploadHeight, height);
    EXPECT_EQ(data.Uploaded(0, 0), Bgra(40, 40, 40, 255));
    EXPECT_EQ(data.Uploaded(599, 299), Bgra(40, 40, 40, 255));
    EXPECT_EQ(data.Uploaded(600, 0), 0u);
    EXPECT_EQ(data.Uploaded(0, 300), 0u);
  }
}

TEST_F(TextureLoad, MissingExtensionsAreTriedInOrderAndKeepTheOptionText) {
  files_.Serve("pic.jpg", imagetest::EncodeJpeg(2, 2, 1, Bytes(4, 9), 90));
  files_.Serve("both.png", Png(2, 2, 0, 1));
  files_.Serve("both.jpg", imagetest::EncodeJpeg(2, 2, 1, Bytes(4, 9), 90));
  // Would be found if ".jpg" were added to "only.png", so the failing case below proves that
  // nothing is added.
  files_.Serve("only.png.jpg", imagetest::EncodeJpeg(2, 2, 1, Bytes(4, 9), 90));
  struct Case {
    const char* name;
    bool loads;
    const char* fileName;
    uint8_t flags;
  };
  // ".png" is tried before ".jpg". The extension found goes in front of the option text, so
  // "pic?mipmap" is recorded as "pic.jpg?mipmap", while a failed load leaves the name empty.
  const Case cases[] = {
      {"pic", true, "pic.jpg", kTextureDetectAlpha},
      {"pic?mipmap", true, "pic.jpg?mipmap", kTextureDetectAlpha | kTextureMipMap},
      {"both", true, "both.png", kTextureDetectAlpha},  // the grey PNG wins, detected without alpha
      {"only.png", false, "", kTextureDetectAlpha},     // an extension given is never extended
      {"nothing", false, "", kTextureDetectAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTextureData data;
    data.SetFlags(kTextureDetectAlpha);
    EXPECT_EQ(data.Load(c.name, nullptr), c.loads);
    EXPECT_EQ(std::string(data.GetFileName().CStr()), c.fileName);
    EXPECT_EQ(data.GetFlags(), c.flags);
  }
}

TEST_F(TextureLoad, DetectedAlphaFollowsThePictureUnlessAnOptionFixesIt) {
  PngSpec rgba;
  rgba.width = 1;
  rgba.height = 1;
  rgba.colorType = 6;
  rgba.samples = {1, 2, 3, 4};
  files_.Serve("rgba.png", EncodePng(rgba));
  files_.Serve("rgb.png", Png(1, 1, 2, 5));
  struct Case {
    const char* name;
    uint8_t before;
    uint8_t after;
  };
  // With detection on, the alpha flag is set or removed to suit the picture, even if it was set
  // before. The alpha option replaces detection and holds for a picture without alpha. With
  // neither flag set, nothing changes.
  const Case cases[] = {
      {"rgba.png", kTextureDetectAlpha, kTextureDetectAlpha | kTextureAlpha},
      {"rgb.png", kTextureDetectAlpha | kTextureAlpha, kTextureDetectAlpha},
      {"rgb.png?alpha", kTextureDetectAlpha, kTextureAlpha},
      {"rgb.png", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTextureData data;
    data.SetFlags(c.before);
    ASSERT_TRUE(data.Load(c.name, nullptr));
    EXPECT_EQ(data.GetFlags(), c.after);
  }
}

TEST_F(TextureLoad, OnlySlowTexturesMayExceedTheSizeLimit) {
  files_.Serve("strip.png", Png(1100, 10, 0, 3));
  RecordingTextureData plain;
  // At 1100 pixels the strip is over the usual limit of 1024, so the load ends before a surface is
  // requested or a name recorded.
  EXPECT_FALSE(plain.Load("strip.png", nullptr));
  EXPECT_TRUE(plain.created.empty());
  EXPECT_EQ(plain.GetFileName().Length(), 0);

  RecordingTextureData slow;
  slow.square = true;  // simple surfaces are never made square
  ASSERT_TRUE(slow.Load("strip.png?slow", nullptr));
  EXPECT_TRUE(slow.HasFlag(kTextureSimple));
  EXPECT_TRUE(slow.HasFlag(kTextureLarge));
  // The edges are rounded up separately, 1100 to 2048 and 10 to 16, although the device asks for
  // squares.
  EXPECT_EQ(slow.created, (std::vector<std::pair<int, int>>{{2048, 16}}));
  EXPECT_EQ(std::string(slow.GetFileName().CStr()), "strip.png?slow");
}

TEST_F(TextureLoad, MasksGiveTheirRedChannelAsAlpha) {
  files_.Serve("room.jpg", imagetest::EncodeJpeg(4, 4, 1, Bytes(16, 77), 100));
  PngSpec maskSpec;
  maskSpec.width = 4;
  maskSpec.height = 4;
  // Red is 16 times the pixel's index: (3, 0) is index 3 and gives 48, (1, 3) is index 13 and
  // gives 208. Green and blue hold other constants, so reading the wrong channel would show.
  for (int i = 0; i < 16; ++i) maskSpec.samples.insert(maskSpec.samples.end(), {uint8_t(i * 16), 200, 100});
  files_.Serve("room.mask.png", EncodePng(maskSpec));
  files_.Serve("wide.mask.png", Png(5, 1, 2, 1));  // side 8: does not fit a 4 x 4 picture

  for (bool automerge : {true, false}) {
    SCOPED_TRACE(automerge ? "automergemask on" : "automergemask off");
    // With the setting on, a load without a mask name looks for "room.mask" by itself.
    SetConfig("automergemask", automerge ? "1" : "0");
    RecordingTextureData data;
    data.SetFlags(kTextureDetectAlpha);
    ASSERT_TRUE(data.Load("room.jpg", nullptr));
    // A merged mask settles the question of alpha, so the alpha flag replaces detection. Without
    // it the grey JPEG has no alpha and detection stays on.
    EXPECT_EQ(data.HasFlag(kTextureAlpha), automerge);
    EXPECT_EQ(data.HasFlag(kTextureDetectAlpha), !automerge);
    EXPECT_EQ(std::string(data.GetMaskName().CStr()), automerge ? "room.mask.png" : "");
    EXPECT_EQ(data.Uploaded(3, 0), Bgra(77, 77, 77, automerge ? 48 : 255));
    EXPECT_EQ(data.Uploaded(1, 3), Bgra(77, 77, 77, automerge ? 208 : 255));
  }

  // Switched off so that only the mask named in each case can have an effect.
  SetConfig("automergemask", "0");
  struct Case {
    const char* mask;
    bool loads;
    const char* maskName;
    uint32_t pixel;  // at (3, 0)
  };
  // A mask that cannot be found fails the whole load. One whose side differs from the picture's is
  // left out of the pixels, yet the load succeeds and its name is recorded.
  const Case cases[] = {
      {"room.mask", true, "room.mask.png", Bgra(77, 77, 77, 48)},  // .jpg tried first, then .png
      {"room.mask.png", true, "room.mask.png", Bgra(77, 77, 77, 48)},
      {"wide.mask", true, "wide.mask.png", Bgra(77, 77, 77, 255)},  // another side: ignored
      {"gone.png", false, "", 0},
      {"gone", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    RecordingTextureData data;
    data.SetFlags(kTextureAlpha);
    ASSERT_EQ(data.Load("room.jpg", c.mask), c.loads);
    EXPECT_EQ(std::string(data.GetMaskName().CStr()), c.maskName);
    // A failed load uploads nothing, and Uploaded would then index an empty vector.
    if (c.loads) {
      EXPECT_EQ(data.Uploaded(3, 0), c.pixel);
    }
  }
}

TEST_F(TextureLoad, AFailedSurfaceStillLoadsButABadFileDoesNot) {
  files_.Serve("ok.png", Png(3, 3, 2, 8));
  // The signature is whole, but the file ends inside the length of the first chunk.
  files_.Serve("bad.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
  // Valid PNG bytes under another extension: the load must fail because the name, not the content,
  // selects the decoder.
  files_.Serve("odd.gif", Png(3, 3, 2, 8));

  RecordingTextureData later;
  later.createResult = false;
  // The load counts as done without a surface: the picture's size and name are kept, and only the
  // upload is left out.
  ASSERT_TRUE(later.Load("ok.png", nullptr));
  EXPECT_TRUE(later.uploaded.empty());
  EXPECT_EQ(later.GetImageWidth(), 3);
  EXPECT_EQ(std::string(later.GetFileName().CStr()), "ok.png");

  for (const char* name : {"bad.png", "odd.gif"}) {
    RecordingTextureData data;
    EXPECT_FALSE(data.Load(name, nullptr)) << name;
    EXPECT_TRUE(data.created.empty()) << name;
  }
}

TEST_F(TextureLoad, SourceTestFindsTheFileWithOrWithoutItsExtension) {
  // A single byte is enough, because the test asks whether the file exists and does not decode it.
  files_.Serve("images/a.jp2", Bytes{1});
  files_.Serve("images/b.png", Bytes{1});
  EXPECT_TRUE(TextureSourceExists("images/a?alpha"));
  EXPECT_TRUE(TextureSourceExists("images/a.jp2"));
  // Found although two option parts follow the name, whereas SplitTextureName would cut off only
  // the last one.
  EXPECT_TRUE(TextureSourceExists("images/b.png?x?y"));
  EXPECT_FALSE(TextureSourceExists("images/c"));
  // A name with an extension is taken as it stands; the .jp2 of the same name does not count.
  EXPECT_FALSE(TextureSourceExists("images/a.png"));
}

}  // namespace
