// The DirectDraw/Direct3D object model: creation, modes, capabilities, surfaces, copies, flips, contexts.
#include "displaytest.h"
#include "platform/display/headlesspresenter.h"

namespace pdxtest {
namespace {

// The caller owns the returned reference and must release it. EXPECT records a failure without
// stopping, so p starts as null.
DirectDraw* CreateDirectDraw() {
  void* p = nullptr;
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &p, IID_IDirectDraw7, nullptr), DD_OK);
  return static_cast<DirectDraw*>(p);
}

// Creates a surface from the four fields named in flags; the caller releases it. Tests that render
// to the surface add DDSCAPS_3DDEVICE through caps.
Surface* Plain(DirectDraw* dd, uint32_t w, uint32_t h, FormatKind f, uint32_t caps = DDSCAPS_OFFSCREENPLAIN) {
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.width = w;
  d.height = h;
  d.pixelFormat = MakeFormat(f);
  d.caps.caps = caps;
  Surface* s = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
  return s;
}

// Gives each test a freshly reset Machine with its own presenter and DirectDraw object. Tests
// release the surfaces and devices they create; the fixture releases only dd.
class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine::Get().Reset();
    Machine::Get().SetPresenter(&presenter);
    dd = CreateDirectDraw();
  }
  // Runs before the fixture's members are destroyed, so the Machine is reset while the presenter
  // whose address it was given still exists.
  void TearDown() override {
    SafeRelease(dd);
    Machine::Get().Reset();
  }
  HeadlessPresenter presenter{4};
  DirectDraw* dd = nullptr;
};

TEST_F(ObjectModel, ModesCapsAndIdentifier) {
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  SurfaceDesc filter;
  filter.flags = DDSD_WIDTH | DDSD_HEIGHT;
  filter.width = 1024;
  filter.height = 768;
  // The callback captures nothing and reaches the vector through ctx, which is the third argument
  // of the call. Returning DDENUMRET_OK asks for the next mode.
  dd->EnumDisplayModes(0, &filter, &seen, [](SurfaceDesc* d, void* ctx) -> Result {
    static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(ctx)->push_back({d->width, d->pixelFormat.bitCount});
    return DDENUMRET_OK;
  });
  // The size filter leaves one entry per colour depth, 16 bits before 32.
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{1024, 16}, {1024, 32}}));
  DDCaps caps;
  ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_EQ(caps.vidMemTotal, 256u << 20);
  Surface* s = Plain(dd, 64, 64, FormatKind::X8R8G8B8);
  DDCaps after;
  dd->GetCaps(&after, nullptr);
  // Free video memory falls by exactly the pixel data: 64 * 64 * 4 = 16384 bytes, with nothing
  // added for padding or bookkeeping.
  EXPECT_EQ(caps.vidMemFree - after.vidMemFree, 64u * 64 * 4);
  s->Release();
  DeviceIdentifier id;
  ASSERT_EQ(dd->GetDeviceIdentifier(&id, 0), DD_OK);
  EXPECT_STREQ(id.description, "Marrowgate Software Rasteriser");
  SurfaceDesc mode;
  dd->GetDisplayMode(&mode);
  EXPECT_EQ(mode.width, 1920u);
  EXPECT_EQ(mode.pixelFormat.bitCount, 32u);
}

TEST_F(ObjectModel, FullScreenFlipChainPresentsTheBackBuffer) {
  // The order matters: a mode change is refused until the exclusive level is held. After that, 800
  // x 601 is still refused as a size that is not offered, and 800 x 600 at 16 bits goes through.
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(dd->SetDisplayMode(800, 601, 32, 0, 0), DDERR_UNSUPPORTEDMODE);
  ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  EXPECT_TRUE(presenter.fullScreen());
  Surface* front = nullptr;
  Surface* back = nullptr;
  ASSERT_TRUE(FlipChain(dd, &front, &back));
  EXPECT_EQ(back->width(), 800u);
  EXPECT_EQ(back->format().bitCount, 16u);
  BltFx fx;
  fx.fillColor = 0xF800;  // red in R5G6B5
  ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  const uint64_t before = presenter.frameCount();
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // One flip presents exactly one frame. The presenter delivers it as 32-bit ARGB, so the 565 red
  // 0xF800 arrives as 0xFFFF0000.
  EXPECT_EQ(presenter.frameCount(), before + 1);
  const Frame f = presenter.LastFrame();
  ASSERT_EQ(f.width, 800u);
  EXPECT_EQ(f.At(10, 10), 0xFFFF0000u);
  EXPECT_EQ(back->GetPixel(10, 10), 0xFF000000u);  // the old front is now the back buffer
  back->Release();
  front->Release();
}

TEST_F(ObjectModel, WindowedPrimaryShowsTheClippedWindowArea) {
  // Stands in for the window system: the window covers 64 x 48 pixels of the screen, from (100,
  // 50) up to but not including (164, 98).
  Machine::Get().SetWindowRectQuery([](WindowHandle, Rect* r) {
    *r = Rect{100, 50, 164, 98};
    return true;
  });
  // Only the address of this int is used, as a distinct window handle.
  int window = 0;
  ASSERT_EQ(dd->SetCooperativeLevel(&window, DDSCL_NORMAL), DD_OK);
  Surface* front = WindowedPrimary(dd, &window);
  ASSERT_TRUE(front);
  Surface* back = Plain(dd, 64, 48, FormatKind::X8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  back->SetPixel(0, 0, 0xFF123456);
  back->SetPixel(63, 47, 0xFF654321);
  // A blit reaching past the window is clipped to it.
  Rect dest{100, 50, 164, 110};
  // The destination is 60 rows high and the source 48, so the picture is stretched and then cut at
  // the window's bottom edge, y = 98. Source row 47 falls in the part cut off, which is why only
  // the top left corner is checked here.
  ASSERT_EQ(front->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  Frame f = presenter.LastFrame();
  ASSERT_EQ(f.width, 64u);
  ASSERT_EQ(f.height, 48u);
  EXPECT_EQ(f.At(0, 0), 0xFF123456u);
  // With the rectangle equal to the window there is no scaling, so the source's last pixel (63,
  // 47) lands on the frame's last pixel. Frame coordinates count from the window's corner, not the
  // screen's.
  Rect exact{100, 50, 164, 98};
  ASSERT_EQ(front->Blt(&exact, back, nullptr, DDBLT_WAIT | DDBLT_DDFX, nullptr), DD_OK);
  f = presenter.LastFrame();
  EXPECT_EQ(f.At(63, 47), 0xFF654321u);
  back->Release();
  front->Release();
}

TEST_F(ObjectModel, LockBltFastStretchAndDeviceContexts) {
  Surface* a = Plain(dd, 8, 8, FormatKind::A8R8G8B8);
  Surface* b = Plain(dd, 16, 16, FormatKind::X8R8G8B8);
  SurfaceDesc d;
  ASSERT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // Rows are stepped by the returned pitch, which may be larger than 8 * 4 bytes. Each pixel
  // stores its x in red and its y in blue, so the values expected below name the source pixel they
  // came from.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] = 0x80000000u | (x << 16) | y;
  ASSERT_EQ(a->Unlock(nullptr), DD_OK);
  EXPECT_EQ(a->Unlock(nullptr), DDERR_NOTLOCKED);
  Rect src{2, 2, 6, 6};
  ASSERT_EQ(b->BltFast(1, 1, a, &src, DDBLTFAST_WAIT), DD_OK);
  // Source (2, 2) lands on (1, 1). Its alpha of 0x80 is lost because the destination has no alpha
  // channel and reads as opaque.
  EXPECT_EQ(b->GetPixel(1, 1), 0xFF020002u);
  // The 4 x 4 block would end at 18 on a surface 16 wide. BltFast refuses it instead of clipping.
  EXPECT_EQ(b->BltFast(14, 14, a, &src, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
  // Stretch 8 x 8 to 16 x 16: every source pixel becomes a 2 x 2 block.
  ASSERT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Halving (7, 9) gives source (3, 4), hence red 3 and blue 4.
  EXPECT_EQ(b->GetPixel(7, 9), 0xFF030004u);
  Rect outside{-1, 0, 4, 4};
  // No clipper is attached to b, so Blt also rejects a destination that leaves the surface. The
  // device context copies below clip instead.
  EXPECT_EQ(b->Blt(&outside, a, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  DeviceContext* da = nullptr;
  DeviceContext* db = nullptr;
  ASSERT_EQ(a->GetDC(&da), DD_OK);
  ASSERT_EQ(b->GetDC(&db), DD_OK);
  // Of the 8 x 8 block only 4 x 4 fits, so destination (15, 15) receives source (3, 3).
  EXPECT_TRUE(BitBlt(db, 12, 12, 8, 8, da, 0, 0, SRCCOPY));  // clipped at the edges
  EXPECT_EQ(b->GetPixel(15, 15), 0xFF030003u);
  // Shrinking samples at pixel centres: (2 * 1 + 1) * 8 / (2 * 4) = 3. Sampling at the left edge
  // would give 2.
  EXPECT_TRUE(StretchBlt(db, 0, 0, 4, 4, da, 0, 0, 8, 8, SRCCOPY));  // pixel 1 samples source 3
  EXPECT_EQ(b->GetPixel(1, 1), 0xFF030003u);
  EXPECT_FALSE(BitBlt(db, 0, 0, 4, 4, da, 0, 0, 0x00EE0086));
  EXPECT_EQ(a->ReleaseDC(da), DD_OK);
  EXPECT_EQ(b->ReleaseDC(db), DD_OK);
  a->Release();
  b->Release();
}

TEST_F(ObjectModel, ZBufferAttachmentAndDeviceCreation) {
  void* p = nullptr;
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, &p), DD_OK);
  Direct3D* d3d = static_cast<Direct3D*>(p);
  std::vector<uint32_t> devCaps;
  d3d->EnumDevices(
      [](const char*, const char*, DeviceDesc7* d, void* ctx) -> Result {
        // Keeps just the hardware bit of each device, so the expected list shows a device without
        // it first and one with it second.
        static_cast<std::vector<uint32_t>*>(ctx)->push_back(d->devCaps & D3DDEVCAPS_HWRASTERIZATION);
        return D3DENUMRET_OK;
      },
      &devCaps);
  EXPECT_EQ(devCaps, (std::vector<uint32_t>{0, D3DDEVCAPS_HWRASTERIZATION}));
  std::vector<uint32_t> zDepths;
  d3d->EnumZBufferFormats(
      IID_IDirect3DHALDevice,
      [](PixelFormat* f, void* ctx) -> Result {
        // Compares for equality, so a format that carries further flags beside DDPF_ZBUFFER is
        // left out.
        if (f->flags == DDPF_ZBUFFER) static_cast<std::vector<uint32_t>*>(ctx)->push_back(f->bitCount);
        return D3DENUMRET_OK;
      },
      &zDepths);
  EXPECT_EQ(zDepths.front(), 16u);
  Surface* plain = Plain(dd, 32, 32, FormatKind::X8R8G8B8);
  Device* dev = nullptr;
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, plain, &dev), DDERR_INVALIDPARAMS);  // no 3-D caps
  Surface* rt = Plain(dd, 32, 32, FormatKind::X8R8G8B8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  SurfaceDesc zd;
  zd.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  zd.width = zd.height = 32;
  // The depth surface has the render target's size and is attached before the device is created;
  // the new device then starts with depth testing on, as the ZENABLE check shows.
  zd.pixelFormat = MakeZBufferFormat(16);
  zd.caps.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  Surface* z = nullptr;
  ASSERT_EQ(dd->CreateSurface(&zd, &z, nullptr), DD_OK);
  ASSERT_EQ(rt->AddAttachedSurface(z), DD_OK);
  ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, rt, &dev), D3D_OK);
  uint32_t zenable = 0;
  dev->GetRenderState(D3DRENDERSTATE_ZENABLE, &zenable);
  EXPECT_EQ(zenable, D3DZB_TRUE);
  // Scenes must pair up: an end without a begin and a second begin inside a scene each return
  // their own error, and the open scene can still be ended normally afterwards.
  EXPECT_EQ(dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  Surface* got = nullptr;
  ASSERT_EQ(dev->GetRenderTarget(&got), D3D_OK);
  EXPECT_EQ(got, rt);
  // GetRenderTarget hands out a reference of its own, so this release is separate from the one for
  // rt below.
  got->Release();
  dev->Release();
  z->Release();
  rt->Release();
  plain->Release();
  d3d->Release();
}

// Blt copies and colour fills between formats: channels narrow by dropping low bits and widen by
// repeating their top bits; formats without alpha read as opaque.
TEST_F(ObjectModel, BltAndFillConversionTable) {
  struct Row {
    FormatKind from, to;
    uint32_t in;       // ARGB written into the source
    uint32_t rawOut;   // raw value read from the destination
    uint32_t argbOut;  // the destination read back as ARGB
  };
  // The two A1R5G5B5 rows sit on either side of the alpha threshold: 0x80 keeps its top bit and
  // reads back as 0xFF, 0x7F loses it and reads back as 0, while the colour is the same in both.
  // Unused X bits are stored as ones, as in 0xFE01 and 0xFF345678.
  const Row rows[] = {
      {FormatKind::A8R8G8B8, FormatKind::R5G6B5, 0x80FF8008, 0xFC01, 0xFFFF8208},
      {FormatKind::A8R8G8B8, FormatKind::X1R5G5B5, 0x80FF8008, 0xFE01, 0xFFFF8408},
      {FormatKind::A8R8G8B8, FormatKind::A1R5G5B5, 0x80FF8008, 0xFE01, 0xFFFF8408},
      {FormatKind::A8R8G8B8, FormatKind::A1R5G5B5, 0x7FFF8008, 0x7E01, 0x00FF8408},
      {FormatKind::A8R8G8B8, FormatKind::A4R4G4B4, 0x80FF8008, 0x8F80, 0x88FF8800},
      {FormatKind::A8R8G8B8, FormatKind::X8R8G8B8, 0x12345678, 0xFF345678, 0xFF345678},
      {FormatKind::A8R8G8B8, FormatKind::R8G8B8, 0x12345678, 0x345678, 0xFF345678},
      {FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, 0x00345678, 0xFF345678, 0xFF345678},
      {FormatKind::R5G6B5, FormatKind::A8R8G8B8, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
      {FormatKind::R5G6B5, FormatKind::X8R8G8B8, 0xFF108410, 0xFF108610, 0xFF108610},
      {FormatKind::A4R4G4B4, FormatKind::A8R8G8B8, 0x80FF8008, 0x88FF8800, 0x88FF8800},
      {FormatKind::R8G8B8, FormatKind::R5G6B5, 0xFF0F1F3F, 0x08E7, 0xFF081C39},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.in << " " << static_cast<int>(r.from) << "->"
                                    << static_cast<int>(r.to));
    Surface* a = Plain(dd, 2, 2, r.from);
    Surface* b = Plain(dd, 2, 2, r.to);
    // SetPixel already narrows to the source format, so a row can lose bits before the blit: green
    // 0x84 in R5G6B5 becomes 33 and widens to 0x86.
    a->SetPixel(1, 1, r.in);
    ASSERT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // One pitch down and one pixel across is the address of pixel (1, 1), read without conversion
    // to ARGB.
    EXPECT_EQ(b->codec().Read(b->bits() + b->pitch() + b->codec().bytes), r.rawOut);
    EXPECT_EQ(b->GetPixel(1, 1), r.argbOut);
    // A colour fill writes its value raw, whatever the format.
    BltFx fx;
    fx.fillColor = r.rawOut;
    Rect one{0, 0, 1, 1};
    ASSERT_EQ(b->Blt(&one, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(b->GetPixel(0, 0), r.argbOut);
    a->Release();
    b->Release();
  }
  // The 16-bit 565 upload of (255, 128, 8) keeps red 31, green 32, blue 1.
  EXPECT_EQ(PixelCodec(MakeFormat(FormatKind::R5G6B5)).Pack(0xFFFF8008), (31u << 11) | (32u << 5) | 1u);
}

// A block of pixels read and written at once, as the software cursor saves and restores what it
// covers: clipped at the surface's edges, the caller's stride kept, one change noted for the block
// (one a pixel would run the log past what it keeps, and every keeper of the pixels would look again).
TEST_F(ObjectModel, BlockReadAndWriteClipAndNoteOneChange) {
  Surface* s = Plain(dd, 8, 8, FormatKind::X8R8G8B8);
  // The block is 5 pixels wide, so each buffer row ends in two columns that belong to the caller
  // and must be skipped.
  constexpr size_t kStride = 7;
  std::vector<uint32_t> in(kStride * 4, 0);
  // Values are distinct, so a pixel taken from the wrong place shows up. They are opaque because
  // the surface reads back with full alpha.
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
  const Rect block{-1, 5, 4, 9};  // one column left of the surface, one row below it
  // Marked after creation and before the write, so the list below holds only what WritePixels
  // noted.
  const uint64_t before = s->damage().Mark();
  s->WritePixels(block, in.data(), kStride);
  std::vector<Rect> noted;
  ASSERT_TRUE(s->damage().Since(before, nullptr, [&](const Rect& r) { noted.push_back(r); }));
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].left, 0);
  EXPECT_EQ(noted[0].top, 5);
  EXPECT_EQ(noted[0].right, 4);
  EXPECT_EQ(noted[0].bottom, 8);
  // Clipping must not shift the data: the block starts at x = -1, so surface column 0 takes buffer
  // column 1. Pixel (3, 7) comes from in[2 * 7 + 4], which is in[18].
  for (int y = 5; y < 8; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(s->GetPixel(x, y), in[static_cast<size_t>(y - 5) * kStride + static_cast<size_t>(x + 1)]) << x << "," << y;
  EXPECT_EQ(s->GetPixel(4, 5), 0xFF000000u) << "nothing written right of the block";
  std::vector<uint32_t> out(kStride * 4, 0xDEADBEEF);
  s->ReadPixels(block, out.data(), kStride);
  for (size_t row = 0; row < 4; ++row)
    for (size_t col = 0; col < kStride; ++col) {
      // Three results are expected: surface pixels where the block overlaps the surface, zero
      // where the block hangs over the edge (column 0, and row 3 at y = 8), and the untouched fill
      // value in columns 5 and 6 beyond the block.
      const bool inBlock = col < 5;
      const bool onSurface = inBlock && col >= 1 && row < 3;
      const uint32_t want = onSurface ? in[row * kStride + col] : inBlock ? 0u : 0xDEADBEEFu;
      EXPECT_EQ(out[row * kStride + col], want) << row << "," << col;
    }
  s->Release();
}

}  // namespace
}  // namespace pdxtest
