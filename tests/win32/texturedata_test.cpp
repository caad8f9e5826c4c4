// Texture surfaces on the headless display: sizes and offsets, per-format uploads and read-back, locks,
// copies, fills, upload failures, restore after a device loss, and textured draws against goldens.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/tasset.h"
#include "core/render/ttexture.h"
#include "display_fixture.h"
#include "platform/display/pngio.h"
#include "tests/support/golden.h"
#include "win32/dxtexturedata.h"

namespace displaytest {
namespace {

using namespace pdx;

// Checks texture surfaces against a simulated DirectDraw machine, from creation and upload to loss
// and restore. Pictures are written as PNG files, loaded through TTexture, and read back through
// locks, raw surface memory or the back buffer. The machine's profile is set before Display so
// that the new display is made with it, and faults are armed just before the call they should hit.
// Failures blamed on the device show up in the "dxbroken" setting, which several tests read. The
// fixture links the host's release and restore callbacks to its asset manager, and the device-loss
// test depends on that link.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Adds an asset manager and the surface-backed texture factory to the display fixture. The base
// set-up runs first and its tear-down last, so the display exists while textures are connected and
// disconnected.
class TextureDataTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    SetAssetManager(&manager);
    // Passes the display's release and restore on to the manager's assets. Without the pair,
    // textures would not come back when the display is made again.
    host.onReleaseAssets = [this] { manager.ReleaseAll(); };
    host.onRestoreAssets = [this] { manager.RestoreAll(); };
    InstallDxTextureData();
    ClearTextureAlphaFormat();
  }
  void TearDown() override {
    // The factories and the asset manager are registered for the whole process. They are withdrawn
    // before the display goes and before the manager, a member of this fixture, is destroyed.
    TTexture::SetTextureDataFactory(nullptr);
    SetRenderTargetFactory(nullptr);
    SetAssetManager(nullptr);
    SetConfig("automergemask", "");
    DisplayTest::TearDown();
  }

  // Writes an ARGB picture as a PNG file and returns its name for the loader.
  std::string WritePicture(const std::string& file, int width, int height, uint32_t (*pixel)(int x, int y)) {
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) argb[static_cast<size_t>(y) * width + x] = pixel(x, y);
    const std::filesystem::path path = folder / file;
    EXPECT_TRUE(WritePngArgb(path.string(), width, height, argb.data()));
    // The "::" stays part of the texture's name: the device-loss test looks for this same prefixed
    // string in the log.
    return "::" + path.string();
  }
  // The cast is unchecked. It holds only for a texture that has data and whose data came from the
  // factory installed in SetUp.
  static TDxTextureData& Dx(const TTextureRef& texture) {
    return *static_cast<TDxTextureData*>(texture->GetTextureData());
  }
  // Reads a pixel as it is stored, without conversion to ARGB, so packing can be checked bit by
  // bit. The pitch is in bytes: on a 16-bit surface pixel (3, 1) lies at pitch + 6, and two bytes
  // are copied into the zeroed value.
  static uint32_t Raw(Surface* surface, int x, int y) {
    SurfaceDesc desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const uint8_t* p = static_cast<const uint8_t*>(desc.surface) + y * desc.pitch + x * (desc.pixelFormat.bitCount / 8);
    uint32_t value = 0;
    std::memcpy(&value, p, desc.pixelFormat.bitCount / 8);
    surface->Unlock(nullptr);
    return value;
  }

  TAssetManager manager;
};

// Red and green wrap within a byte: at x = 599, 599 * 7 = 4193 leaves 97. Blue is 0x40 everywhere,
// so no picture pixel can be mistaken for the zeros outside the picture.
uint32_t Gradient(int x, int y) { return Argb(255, (x * 7) & 0xFF, (y * 5) & 0xFF, 0x40); }

TEST_F(TextureDataTest, AWideImageSitsTopLeftOnTheSurfaceTheDeviceAllows) {
  for (bool square : {false, true}) {
    SCOPED_TRACE(square ? "square-only device" : "any device");
    Machine::Get().profile().squareTexturesOnly = square;
    ASSERT_TRUE(Display(640, 480, false));
    // Each pass has its own file name, so the second cannot be given the first one's texture by
    // name.
    const std::string name = WritePicture(square ? "wide_sq.png" : "wide.png", 600, 300, &Gradient);
    TTextureRef texture = TTexture::Get(name.c_str(), 0);
    ASSERT_TRUE(texture);
    TDxTextureData& data = Dx(texture);
    EXPECT_TRUE(data.IsMadeByD3DX());
    EXPECT_EQ(data.GetSurfaceWidth(), 1024);
    EXPECT_EQ(data.GetSurfaceHeight(), square ? 1024 : 512);
    // Each side grows to a power of two, and the offset is half of what is left over: (1024 - 600)
    // / 2 = 212 across and (512 - 300) / 2 = 106 down, or (1024 - 300) / 2 = 362 on a square
    // surface. The offsets are only reported; the pixels checked below start at the top-left
    // corner.
    EXPECT_EQ(data.GetHorizontalOffset(), 212);
    EXPECT_EQ(data.GetVerticalOffset(), square ? 362 : 106);
    EXPECT_EQ(texture->GetWidth(), 600);
    EXPECT_EQ(texture->GetHeight(), 300);
    ASSERT_TRUE(texture->GetSurface());
    EXPECT_EQ(texture->GetSurface()->width(), 1024u);
    EXPECT_EQ(texture->GetSurface()->height(), square ? 1024u : 512u);

    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(texture->Lock(&pixels, &pitch));
    // The lock's pitch counts pixels, not bytes, and follows the surface width, not the 600 of the
    // picture.
    EXPECT_EQ(pitch, 1024);
    for (auto [x, y] : {std::pair{0, 0}, {599, 0}, {0, 299}, {599, 299}, {123, 77}})
      EXPECT_EQ(pixels[y * pitch + x], Gradient(x, y)) << x << "," << y;
    // The first pixel right of the picture is black. Its alpha is masked out and not part of the
    // check.
    EXPECT_EQ(pixels[600] & 0xFFFFFFu, 0u);
    texture->Unlock();
  }
}

TEST_F(TextureDataTest, RenderTargetOffsetsComeFromTheGrantedSize) {
  for (bool square : {false, true}) {
    SCOPED_TRACE(square ? "square-only device" : "any device");
    Machine::Get().profile().squareTexturesOnly = square;
    ASSERT_TRUE(Display(640, 480, false));
    TTextureRef target = TTexture::CreateRenderTarget(300, 200, true);
    ASSERT_TRUE(target);
    TDxTextureData& data = Dx(target);
    EXPECT_EQ(data.GetSurfaceWidth(), 512);
    EXPECT_EQ(data.GetSurfaceHeight(), square ? 512 : 256);
    EXPECT_EQ(data.GetHorizontalOffset(), 106);
    // Follows the surface the device granted, not the size asked for: (256 - 200) / 2 = 28, and
    // (512 - 200) / 2 = 156 when the device makes it square.
    EXPECT_EQ(data.GetVerticalOffset(), square ? 156 : 28);
    EXPECT_EQ(target->GetWidth(), 300);
    EXPECT_EQ(target->GetHeight(), 200);
    EXPECT_TRUE(HasAlpha(target->GetSurface()->format()));
    EXPECT_TRUE(target->GetTextureData()->GetFileName().Length() == 0);
  }
}

TEST_F(TextureDataTest, ARenderTargetWiderThanTheDeviceAllowsIsClampedToItsSurface) {
  ASSERT_TRUE(Display(640, 480, false));
  // The test only means something while 5000 is above the limit, so the limit is checked first.
  ASSERT_EQ(Machine::Get().profile().maxTextureWidth, 4096u);
  TTextureRef target = TTexture::CreateRenderTarget(5000, 8, true);
  ASSERT_TRUE(target);
  TDxTextureData& data = Dx(target);
  EXPECT_EQ(data.GetSurfaceWidth(), 4096);
  EXPECT_EQ(target->GetWidth(), 4096) << "the image is what the surface holds";
  // With the width left at 5000 the offset would be (4096 - 5000) / 2 = -452, outside the surface.
  EXPECT_EQ(data.GetHorizontalOffset(), 0);
  int w = 0, h = 0;
  target->GetSurfaceSize(&w, &h);
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, data.GetSurfaceHeight());
  // A whole block over it stays inside the surface.
  TRenderer* r = Renderer();
  ASSERT_TRUE(r->BeginRenderTarget(target, 0));
  r->EndRenderTarget();
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(target->Lock(&pixels, &pitch));
  // The last column of the row is opaque, so the block reached the right edge of the clamped
  // surface.
  EXPECT_EQ(pixels[4095] >> 24, 0xFFu);
  target->Unlock();
}

// Lets a test give the surface a picture smaller than itself, as a load does.
class SizedDxTextureData : public TDxTextureData {
 public:
  // Changes only the recorded picture size; the surface keeps the size CreateSurface gave it, so
  // the values must not exceed that.
  void SetImageSize(int width, int height) {
    m_imageWidth = width;
    m_imageHeight = height;
  }
};

TEST_F(TextureDataTest, SixteenBitSurfacesPackReadBackAndWriteOnlyTheImageArea) {
  Machine::Get().profile().desktopBits = 16;
  ASSERT_TRUE(Display(640, 480, false));
  SizedDxTextureData data;
  data.SetFlags(kTextureSimple);
  ASSERT_TRUE(data.CreateSurface(4, 2, true));
  // The surface is 4 pixels wide and the picture now 3, which makes column 3 the area that must
  // stay untouched.
  data.SetImageSize(3, 2);
  Surface* surface = data.GetSurface();
  ASSERT_TRUE(surface);
  ASSERT_EQ(surface->format(), MakeFormat(FormatKind::R5G6B5));
  const std::vector<uint32_t> orange(8, Argb(255, 255, 128, 8));
  ASSERT_TRUE(data.SetPixels(4, 2, orange.data()));
  // (255, 128, 8) becomes red 31, green 32, blue 1.
  EXPECT_EQ(Raw(surface, 0, 0), (31u << 11) | (32u << 5) | 1u);
  EXPECT_EQ(Raw(surface, 3, 0), 0u);  // outside the image nothing is written

  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(data.Lock(&pixels, &pitch));
  EXPECT_EQ(pitch, 4);
  // Reading back shifts the stored bits up and fills with zeros: red 31 becomes 31 * 8 = 248, not
  // 255, while green 32 * 4 = 128 and blue 1 * 8 = 8 come back exactly.
  EXPECT_EQ(pixels[0], Argb(255, 248, 128, 8));
  pixels[1] = Argb(255, 0, 255, 0);
  // Lies outside the picture, so Unlock must not carry it to the surface, although the buffer has
  // room for it.
  pixels[3] = Argb(255, 255, 255, 255);
  data.Unlock();
  // Full green keeps its upper six bits, 255 >> 2 = 63, placed above the five bits of blue.
  EXPECT_EQ(Raw(surface, 1, 0), 63u << 5);
  EXPECT_EQ(Raw(surface, 3, 0), 0u);

  // With alpha the 16-bit surface is A4R4G4B4 and keeps the pixels' alpha.
  SizedDxTextureData alpha;
  alpha.SetFlags(kTextureSimple | kTextureAlpha);
  ASSERT_TRUE(alpha.CreateSurface(2, 1, false));
  ASSERT_EQ(alpha.GetSurface()->format().aMask, 0xF000u);
  const uint32_t half[2] = {Argb(0x80, 255, 128, 8), Argb(0xFF, 0, 0, 0)};
  ASSERT_TRUE(alpha.SetPixels(2, 1, half));
  // Each channel keeps its upper four bits: alpha 0x80 gives 8, red 255 gives F, green 128 gives 8
  // and blue 8 gives 0.
  EXPECT_EQ(Raw(alpha.GetSurface(), 0, 0), 0x8F80u);
}

uint32_t HalfAlpha(int x, int) { return Argb(x == 0 ? 0x80 : 0xFF, 10, 20, 30); }

TEST_F(TextureDataTest, SimpleAlphaTexturesGetAnAlphaFormatAndLockDirectly) {
  ASSERT_TRUE(Display(640, 480, false));
  TTextureRef texture = TTexture::GetSimple(WritePicture("alpha.png", 2, 2, &HalfAlpha).c_str());
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->HasAlpha());
  Surface* surface = texture->GetSurface();
  ASSERT_TRUE(surface);
  EXPECT_FALSE(Dx(texture).IsMadeByD3DX());
  EXPECT_EQ(surface->format().aMask, 0xFF000000u);
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(texture->Lock(&pixels, &pitch));
  // The surface's pitch is in bytes and a pixel takes four. Equal pitches fit a lock that hands
  // out the surface's own memory, with no conversion buffer between.
  EXPECT_EQ(pitch, static_cast<int>(surface->pitch() / 4));
  EXPECT_EQ(pixels[0], HalfAlpha(0, 0));
  EXPECT_EQ(pixels[1], HalfAlpha(1, 0));
  pixels[1] = Argb(1, 2, 3, 4);
  texture->Unlock();
  EXPECT_EQ(surface->GetPixel(1, 0), Argb(1, 2, 3, 4));
}

TEST_F(TextureDataTest, FailedUploadsReportFailure) {
  ASSERT_TRUE(Display(640, 480, false));
  std::vector<uint32_t> pixels(16, Argb(255, 1, 2, 3));

  TDxTextureData d3dx;
  ASSERT_TRUE(d3dx.CreateSurface(4, 4, false));
  ASSERT_TRUE(d3dx.IsMadeByD3DX());
  // Succeeds once without a fault, so the failure that follows can only come from the one armed
  // next.
  EXPECT_TRUE(d3dx.SetPixels(4, 4, pixels.data()));
  Machine::Get().FailNext(Op::D3DXLoadTextureFromMemory, DDERR_GENERIC);
  EXPECT_FALSE(d3dx.SetPixels(4, 4, pixels.data()));

  TDxTextureData plain;
  plain.SetFlags(kTextureSimple);
  ASSERT_TRUE(plain.CreateSurface(4, 4, true));
  ASSERT_FALSE(plain.IsMadeByD3DX());
  // This surface is written through its own lock rather than the D3DX loader, so the fault has to
  // be armed on a different operation.
  Machine::Get().FailNext(Op::Lock, DDERR_SURFACEBUSY);
  EXPECT_FALSE(plain.SetPixels(4, 4, pixels.data()));

  // A lock buffer that cannot be written back marks the device broken.
  Machine::Get().profile().desktopBits = 16;
  ASSERT_TRUE(Display(640, 480, false));
  TDxTextureData narrow;
  narrow.SetFlags(kTextureSimple);
  ASSERT_TRUE(narrow.CreateSurface(4, 4, true));
  uint32_t* locked = nullptr;
  int pitch = 0;
  ASSERT_TRUE(narrow.Lock(&locked, &pitch));
  // Each check in this file that expects "dxbroken" to be 1 moves the clock on first; keep that
  // step when adding another.
  now += 1000;
  // Armed only after the caller's lock succeeded, so it hits the lock that Unlock takes to write
  // the buffer back. Unlock returns nothing here, which is why the failure is looked up in the
  // settings.
  Machine::Get().FailNext(Op::Lock, DDERR_SURFACELOST);
  narrow.Unlock();
  EXPECT_EQ(std::string(GetConfig("dxbroken", "").CStr()), "1");
  // A picture without width is refused and not treated as an empty success.
  EXPECT_FALSE(narrow.SetPixels(0, 4, pixels.data()));
}

TEST_F(TextureDataTest, ClearRestoresALostSurfaceAndFillsWithZero) {
  ASSERT_TRUE(Display(640, 480, false));
  TDxTextureData data;
  data.SetFlags(kTextureSimple);
  ASSERT_TRUE(data.CreateSurface(8, 8, false));
  // A colour other than black, so the zero read at the end can only come from Clear.
  data.GetSurface()->SetPixel(2, 2, 0xFF123456u);
  data.GetSurface()->MarkLost();
  data.Clear();
  EXPECT_FALSE(data.GetSurface()->lost());
  EXPECT_EQ(data.GetSurface()->GetPixel(2, 2) & 0xFFFFFFu, 0u);
}

// Right half adds 1 and lower half adds 2 to the index: red, green, blue and yellow in reading
// order, so a single pixel tells which quarter was copied. For example, (15, 15) gives 1 + 2 = 3,
// yellow.
uint32_t Quadrants(int x, int y) {
  static const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  return colours[(x >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0)];
}

TEST_F(TextureDataTest, BlitCopiesToTheScreenScaledOrToAnotherTexture) {
  ASSERT_TRUE(Display(640, 480, false));
  TTextureRef texture = TTexture::GetSimple(WritePicture("quads.png", 16, 16, &Quadrants).c_str());
  ASSERT_TRUE(texture);
  const TRect lowerRight(8, 8, 16, 16);
  texture->CopyPixels(100, 50, &lowerRight, nullptr);
  EXPECT_EQ(BackPixel(100, 50), 0xFFFF00u);
  // The rectangle's right and bottom edges are exclusive: 8 pixels from x = 100 end at 107, and
  // 108 must stay black.
  EXPECT_EQ(BackPixel(107, 57), 0xFFFF00u);
  EXPECT_EQ(BackPixel(108, 50), 0u);

  TTextureRef target = TTexture::CreateRenderTarget(32, 32, false);
  ASSERT_TRUE(target);
  texture->CopyPixels(4, 6, nullptr, target);
  EXPECT_EQ(target->GetSurface()->GetPixel(4, 6) & 0xFFFFFFu, 0xFF0000u);
  // The picture's last pixel, (15, 15), lands at 4 + 15 = 19 and 6 + 15 = 21.
  EXPECT_EQ(target->GetSurface()->GetPixel(19, 21) & 0xFFFFFFu, 0xFFFF00u);

  // A scaled view stretches the source rectangle itself into the back buffer.
  host.SetViewportScale(2.0f);
  texture->CopyPixels(0, 0, &lowerRight, nullptr);
  // The source rectangle from 8 to 16 doubles to 16 to 32, so 16 and 31 are the first and last
  // pixels covered on each axis.
  EXPECT_EQ(BackPixel(16, 16), 0xFFFF00u);
  EXPECT_EQ(BackPixel(31, 31), 0xFFFF00u);
  host.SetViewportScale(1.0f);

  // A failing fast copy is logged once and done again through device contexts.
  TDebugLogCapture log;
  // The count of 2 makes both copies below fail; each must still show its green pixel.
  Machine::Get().FailNext(Op::BltFast, DDERR_GENERIC, 2);
  const TRect upperRight(8, 0, 16, 8);
  texture->CopyPixels(200, 10, &upperRight, nullptr);
  texture->CopyPixels(300, 10, &upperRight, nullptr);
  EXPECT_EQ(BackPixel(200, 10), 0x00FF00u);
  EXPECT_EQ(BackPixel(300, 10), 0x00FF00u);
  int errors = 0;
  for (const std::string& line : log.Lines()) errors += line.find("DX Error") != std::string::npos;
  EXPECT_LE(errors, 1);

  // A lost destination is a broken device.
  now += 1000;
  target->GetSurface()->MarkLost();
  texture->CopyPixels(0, 0, nullptr, target);
  EXPECT_EQ(std::string(GetConfig("dxbroken", "").CStr()), "1");
}

// Display is not called here, so there is no device to create surfaces on.
TEST_F(TextureDataTest, WithoutADeviceOnlyRenderTargetsSucceedAndWaitForARestore) {
  TDxTextureData target;
  target.SetFlags(kTextureRenderTarget);
  EXPECT_TRUE(target.CreateSurface(300, 200, true));
  EXPECT_FALSE(target.GetSurface());
  // Until a surface exists the image size is the rounded one, 512 x 256, not the 300 x 200 asked
  // for.
  EXPECT_EQ(target.GetImageWidth(), 512);
  EXPECT_EQ(target.GetImageHeight(), 256);
  TDxTextureData plain;
  EXPECT_FALSE(plain.CreateSurface(64, 64, false));
  EXPECT_FALSE(plain.SetPixels(64, 64, nullptr));
}

TEST_F(TextureDataTest, ASixteenBitGrantOnAThirtyTwoBitDisplaySwitchesToLowMemoryVideo) {
  ASSERT_TRUE(Display(640, 480, false));
  TDebugLogCapture log;
  Machine::Get().faults().outOfVideoMemoryAt = 1;
  TDxTextureData data;
  data.SetFlags(kTextureAlpha);
  ASSERT_TRUE(data.CreateSurface(64, 64, false));
  // The request was for 32 bits. An alpha mask of 0xF000 belongs to A4R4G4B4, so the surface made
  // under the memory fault has 16.
  EXPECT_EQ(data.GetSurface()->format().aMask, 0xF000u);
  EXPECT_TRUE(log.Contains("Created a 16 bit texture when requesting 32 bits"));
  // The change is kept in the display's data, so it outlasts this one texture.
  EXPECT_TRUE(Data().lowMemoryVideo);
}

TEST_F(TextureDataTest, TheDisplaySelfTestRunsOnTextureRenderTargets) {
  ASSERT_TRUE(Display(640, 480, false));
  // The first run goes without the texture factory and supplies the reference value; the second
  // uses render targets made by it.
  SetRenderTargetFactory(nullptr);
  Data().selfTestDone = false;
  Handler()->RunRenderSelfTest();
  const float plain = Data().pixelCentreOffset;
  InstallDxTextureData();
  // The flag left by the first run is cleared so that the self-test runs again.
  Data().selfTestDone = false;
  // A deliberately wrong value: the comparison passes only if the second run measures the offset
  // anew.
  Data().pixelCentreOffset = 7.0f;
  Handler()->RunRenderSelfTest();
  EXPECT_FLOAT_EQ(Data().pixelCentreOffset, plain);
}

uint32_t Redish(int, int) { return Argb(255, 200, 10, 10); }
uint32_t MaskRed(int x, int) { return Argb(255, x == 0 ? 0x40 : 0xC0, 0, 0); }

TEST_F(TextureDataTest, AutomaticMasksGiveAlphaFromTheirRedChannel) {
  ASSERT_TRUE(Display(640, 480, false));
  // The JPEG stand-in: a PNG named like one would not decode, so the picture is PNG and the mask explicit.
  const std::string picture = WritePicture("room.png", 2, 2, &Redish);
  const std::string mask = WritePicture("room.mask.png", 2, 2, &MaskRed);
  TTextureRef texture = TTexture::GetWithMask(picture.c_str(), mask.c_str(), 0);
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->HasAlpha());
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(texture->Lock(&pixels, &pitch));
  // The picture itself is opaque, so 0x40 and 0xC0 can only be the mask's red at x = 0 and x = 1.
  // The colours stay those of the picture.
  EXPECT_EQ(pixels[0], Argb(0x40, 200, 10, 10));
  EXPECT_EQ(pixels[1], Argb(0xC0, 200, 10, 10));
  texture->Unlock();
}

TEST_F(TextureDataTest, TexturesComeBackAfterTheDeviceIsLost) {
  ASSERT_TRUE(Display(640, 480, false));
  TTextureRef picture = TTexture::Get(WritePicture("keep.png", 16, 16, &Quadrants).c_str(), 0);
  TTextureRef simple = TTexture::GetSimple(WritePicture("keep_simple.png", 16, 16, &Quadrants).c_str());
  TTextureRef target = TTexture::CreateRenderTarget(300, 200, true);
  const std::string goneName = WritePicture("gone.png", 4, 4, &Gradient);
  TTextureRef gone = TTexture::Get(goneName.c_str(), 0);
  ASSERT_TRUE(picture && simple && target && gone);
  // Held, so that a new display cannot be made at the old one's address.
  DirectDraw* before = Data().directDraw;
  before->AddRef();

  // Removed after it was loaded, so only the restore finds it missing.
  std::filesystem::remove(folder / "gone.png");
  Machine::Get().LoseAllSurfaces();
  TDebugLogCapture log;
  Handler()->Restore();  // too few good frames: the display is made again

  ASSERT_TRUE(Data().directDraw);
  EXPECT_NE(Data().directDraw, before);
  // Given back only after the address comparison, which needs the old object alive.
  before->Release();
  for (const TTextureRef& t : {picture, simple}) {
    ASSERT_TRUE(t->GetSurface());
    // The surface must belong to the new display; one left over from the old display would fail
    // here.
    EXPECT_EQ(t->GetSurface()->owner(), Data().directDraw);
    EXPECT_FALSE(t->GetSurface()->lost());
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(t->Lock(&pixels, &pitch));
    // Red in the first pixel and yellow in the last show that the picture was loaded again, not
    // just its surface created.
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(pixels[15 * pitch + 15] & 0xFFFFFFu, 0xFFFF00u);
    t->Unlock();
  }
  ASSERT_TRUE(target->GetSurface());
  // A render target has no file to reload, so only its sizes and alpha are checked: a 512 surface
  // still carrying a 300 wide image.
  EXPECT_EQ(target->GetSurface()->width(), 512u);
  EXPECT_EQ(target->GetWidth(), 300);
  EXPECT_TRUE(target->HasAlpha());
  // A deleted file is no device fault: logged, no surface, the device stays usable.
  EXPECT_FALSE(gone->GetSurface());
  EXPECT_TRUE(log.Contains("TDxTextureData::Restore: Failed to restore from file " + goneName + "."));
  EXPECT_EQ(std::string(GetConfig("dxbroken", "").CStr()), "0");
}

TEST_F(TextureDataTest, AFailedRestoreOfAFileThatIsStillThereMarksTheDeviceBroken) {
  ASSERT_TRUE(Display(640, 480, false));
  TTextureRef texture = TTexture::Get(WritePicture("there.png", 4, 4, &Gradient).c_str(), 0);
  ASSERT_TRUE(texture);
  // Drops the surface while the texture object stays, so the Restore below has to go back to the
  // file.
  texture->ReleaseDeviceData();
  EXPECT_FALSE(texture->GetSurface());
  // The file is there but no longer decodes: the device is blamed and a rebuild follows.
  std::filesystem::resize_file(folder / "there.png", 20);
  now += 1000;
  EXPECT_FALSE(Dx(texture).Restore());
  EXPECT_EQ(std::string(GetConfig("dxbroken", "").CStr()), "1");
}

// Compares a region of the back buffer, made opaque, with tests/golden/<name>.png.
void ExpectBackBufferGolden(Surface* back, int width, int height, const std::string& name) {
  std::vector<uint32_t> region(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      region[static_cast<size_t>(y) * width + x] = back->GetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) | 0xFF000000u;
  EXPECT_TRUE(testsupport::MatchesGolden(name, static_cast<uint32_t>(width), static_cast<uint32_t>(height), region));
}

// Brightness rises to the right and downwards, at most 64 + 15 * 12 = 244, so no channel overflows
// in a 16 x 16 picture. The blue diagonal and the two ramps make each of the four mirror settings
// look different.
uint32_t Ramp(int x, int y) { return Argb(255, 64 + x * 12, 64 + y * 12, x == y ? 255 : 0); }

TEST_F(TextureDataTest, DrawsWithMirrorsAndSourceRectanglesMatchTheirGoldens) {
  ASSERT_TRUE(Display(640, 480, false));
  TTextureRef texture = TTexture::Get(WritePicture("ramp.png", 16, 16, &Ramp).c_str(), 0);
  ASSERT_TRUE(texture);
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  // Paints exactly the area compared with the golden, so nothing drawn earlier can show between
  // the pictures.
  Renderer()->FillRect(TRect(0, 0, 160, 64), TVec4(0, 0, 0, 1), TRenderTextureRef());
  ASSERT_TRUE(Renderer()->Begin2d());
  Renderer()->SetTextureFilter(0);
  const int mirrors[4] = {0, TDrawParams::kMirrorHorizontal, TDrawParams::kMirrorVertical,
                          TDrawParams::kMirrorHorizontal | TDrawParams::kMirrorVertical};
  for (int i = 0; i < 4; ++i) texture->Draw(TDrawParams(TVec2(20.0f + 40 * i, 16), 1, 1, mirrors[i]));
  for (int i = 0; i < 4; ++i) {
    TDrawParams part(TVec2(20.0f + 40 * i, 48), 1, 1, TDrawParams::kUseSourceRect | mirrors[i]);
    // Takes columns 4 to 15 and rows 0 to 7, which lie off the picture's centre. Mirroring the
    // whole picture before cutting would take columns 0 to 11 instead, and the golden would show
    // it.
    part.sourceRect = TRect(4, 0, 16, 8);
    texture->Draw(part);
  }
  Renderer()->End2d();
  Renderer()->EndDraw(false);
  // Reads the back buffer itself, so the frame does not have to be presented first.
  ExpectBackBufferGolden(Handler()->GetContext()->GetBackBuffer(), 160, 64, "texture_mirrors");
}

}  // namespace
}  // namespace displaytest
