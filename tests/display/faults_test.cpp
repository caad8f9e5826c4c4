// Fault and capability hooks: each drives the result code the display code tests for.
#include "displaytest.h"

namespace pdxtest {
namespace {

// The result code is dropped, so a refused creation shows only as a null return. On success the
// caller holds a reference and must release it.
Surface* Texture(Scene& s, uint32_t w, uint32_t h, uint32_t caps = DDSCAPS_TEXTURE) {
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.width = w;
  d.height = h;
  d.pixelFormat = MakeFormat(FormatKind::A8R8G8B8);
  d.caps.caps = caps;
  Surface* t = nullptr;
  s.dd->CreateSurface(&d, &t, nullptr);
  return t;
}

TEST(Faults, LostSurfacesFailUntilRestoredWithTheMarker) {
  Scene s(8, 8);
  Surface* other = Texture(s, 4, 4);
  ASSERT_NE(other, nullptr);
  // Set before anything is restored: a restored surface comes back filled with this colour, which
  // is how the pixel checks below tell a restored surface from one that kept its picture.
  Machine::Get().faults().lostMarkerColor = 0xFF00FFFF;
  Machine::Get().LoseAllSurfaces();
  EXPECT_EQ(s.target->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s.dev->BeginScene(), DDERR_SURFACELOST);
  BltFx fx;
  EXPECT_EQ(s.target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
  EXPECT_EQ(s.target->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
  SurfaceDesc d;
  EXPECT_EQ(other->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  DeviceContext* dc = nullptr;
  EXPECT_EQ(other->GetDC(&dc), DDERR_SURFACELOST);
  ASSERT_EQ(other->Restore(), DD_OK);
  EXPECT_EQ(other->IsLost(), DD_OK);
  EXPECT_EQ(other->GetPixel(3, 3), 0xFF00FFFFu);
  EXPECT_EQ(s.target->IsLost(), DDERR_SURFACELOST);  // only restored surfaces come back
  ASSERT_EQ(s.dd->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(s.target->IsLost(), DD_OK);
  EXPECT_EQ(s.target->GetPixel(0, 0), 0xFF00FFFFu);
  EXPECT_EQ(s.dev->BeginScene(), D3D_OK);
  // Closes the scene that the expectation above opened.
  s.dev->EndScene();
  other->Release();
}

TEST(Faults, ScriptedCooperativeLevelResults) {
  Scene s(2, 2);
  // Each call takes one entry from the front, in order. With three entries the fourth call finds
  // none left and gets DD_OK.
  Machine::Get().faults().testCooperativeLevel = {DDERR_NOEXCLUSIVEMODE, DDERR_EXCLUSIVEMODEALREADYSET,
                                                  DDERR_WRONGMODE};
  EXPECT_EQ(s.dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(s.dd->TestCooperativeLevel(), DDERR_EXCLUSIVEMODEALREADYSET);
  EXPECT_EQ(s.dd->TestCooperativeLevel(), DDERR_WRONGMODE);
  EXPECT_EQ(s.dd->TestCooperativeLevel(), DD_OK);
}

TEST(Faults, StillDrawingNTimes) {
  Scene s(4, 4);
  Surface* other = Texture(s, 4, 4);
  // One count is shared by both status queries: the flip query takes it from 2 to 1, the blit
  // query from 1 to 0, and the third query succeeds.
  Machine::Get().faults().stillDrawing = 2;
  EXPECT_EQ(s.target->GetFlipStatus(DDGFS_ISFLIPDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(s.target->GetBltStatus(DDGBS_ISBLTDONE), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(s.target->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);
  // The blit without DDBLT_WAIT takes one of the three and fails. The waiting blit uses up the
  // other two and succeeds, so the flip status after it is already clear.
  Machine::Get().faults().stillDrawing = 3;
  EXPECT_EQ(s.target->Blt(nullptr, other, nullptr, 0, nullptr), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(s.target->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DD_OK);  // waiting uses them up
  EXPECT_EQ(s.target->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);
  other->Release();
}

TEST(Faults, OutOfVideoMemoryAtTheNthAllocationAndPastTheBudget) {
  Scene s(4, 4);
  // Set after the scene is built, so the scene's own surfaces do not count: the first texture is
  // allocation 1 and passes, the second is allocation 2 and fails.
  Machine::Get().faults().outOfVideoMemoryAt = 2;
  Surface* first = Texture(s, 8, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(Texture(s, 8, 8), nullptr);
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.width = d.height = 8;
  d.caps.caps = DDSCAPS_TEXTURE;
  Surface* t = nullptr;
  EXPECT_EQ(s.dd->CreateSurface(&d, &t, nullptr), D3D_OK);  // the hook fired once
  SafeRelease(t);
  // Leaves room for 100 bytes. An 8 x 8 surface has 64 pixels, so at two bytes each it already
  // needs 128 and does not fit.
  Machine::Get().profile().videoMemoryTotal = Machine::Get().videoMemoryUsed() + 100;
  EXPECT_EQ(s.dd->CreateSurface(&d, &t, nullptr), DDERR_OUTOFVIDEOMEMORY);
  d.caps.caps |= DDSCAPS_SYSTEMMEMORY;  // system memory has no budget
  EXPECT_EQ(s.dd->CreateSurface(&d, &t, nullptr), DD_OK);
  SafeRelease(t);
  first->Release();
}

TEST(Faults, RefusedFullScreenAndAntialiasHint) {
  Scene s(2, 2);
  Machine::Get().faults().refuseFullScreen = true;
  EXPECT_EQ(s.dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_NOEXCLUSIVEMODE);
  // The refusal is still switched on here: it touches only the exclusive full-screen request, not
  // a return to normal mode.
  EXPECT_EQ(s.dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  Machine::Get().faults().refuseAntialiasHint = true;
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.width = d.height = 4;
  d.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  d.caps.caps2 = DDSCAPS2_HINTANTIALIASING;
  Surface* t = nullptr;
  EXPECT_EQ(s.dd->CreateSurface(&d, &t, nullptr), DDERR_INVALIDPARAMS);
}

TEST(Faults, ScriptedFailuresOfBltEndSceneAndOthers) {
  Scene s(4, 4);
  Machine& m = Machine::Get();
  BltFx fx;
  // The script is spent after its one failure, so the three fills pass, fail and pass.
  m.FailNext(Op::Blt, DDERR_GENERIC, 1, 1);  // the second call fails
  EXPECT_EQ(s.target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(s.target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_GENERIC);
  EXPECT_EQ(s.target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  m.FailNext(Op::EndScene, D3DERR_SCENE_END_FAILED);
  ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
  EXPECT_EQ(s.dev->EndScene(), D3DERR_SCENE_END_FAILED);
  // A scripted EndScene failure still closes the scene; the BeginScene calls further down rely on
  // that.
  EXPECT_FALSE(s.dev->inScene());
  m.FailNext(Op::BeginScene, DDERR_SURFACELOST);
  EXPECT_EQ(s.dev->BeginScene(), DDERR_SURFACELOST);
  m.FailNext(Op::DrawPrimitive, DDERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
  D3DTLVERTEX v[3] = {};
  EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), DDERR_OUTOFVIDEOMEMORY);
  // The failed draw leaves the scene open, so it is ended here before the next hooks are tried.
  s.dev->EndScene();
  m.FailNext(Op::CreateDevice, MakeResult(0x887602EB));
  Device* dev = nullptr;
  EXPECT_EQ(s.d3d->CreateDevice(IID_IDirect3DHALDevice, s.target, &dev), MakeResult(0x887602EB));
  m.FailNext(Op::SetViewport, DDERR_INVALIDPARAMS);
  // Covers exactly the 4 x 4 target with the full depth range, so the refusal can come only from
  // the script.
  Viewport7 vp{0, 0, 4, 4, 0, 1};
  EXPECT_EQ(s.dev->SetViewport(&vp), DDERR_INVALIDPARAMS);
  m.FailNext(Op::RestoreAllSurfaces, DDERR_WRONGMODE);
  EXPECT_EQ(s.dd->RestoreAllSurfaces(), DDERR_WRONGMODE);
}

TEST(Faults, CapabilityProfiles) {
  Machine::Get().Reset();
  {
    // The block destroys this scene before the next one is built.
    Scene s(2, 2);
    Profile& p = Machine::Get().profile();
    p.squareTexturesOnly = true;
    p.maxTextureWidth = p.maxTextureHeight = 256;
    p.description = "SiS Mirage 3 Graphics";
    DeviceDesc7 caps;
    ASSERT_EQ(s.dev->GetCaps(&caps), D3D_OK);
    EXPECT_TRUE(caps.triCaps.textureCaps & D3DPTEXTURECAPS_SQUAREONLY);
    EXPECT_EQ(caps.maxTextureWidth, 256u);
    DeviceIdentifier id;
    s.dd->GetDeviceIdentifier(&id, 0);
    EXPECT_STREQ(id.description, "SiS Mirage 3 Graphics");
    // 8 x 4 is well inside the 256 limit, so only its shape can refuse it; 512 x 512 is square, so
    // only its size can.
    EXPECT_EQ(Texture(s, 8, 4), nullptr);      // not square
    EXPECT_EQ(Texture(s, 512, 512), nullptr);  // too large
  }
  Scene s(2, 2);
  Machine::Get().profile().hardwareDevice = false;
  int hardware = 0, all = 0;
  // The callback captures nothing, so that it converts to a plain function pointer; both counters
  // reach it through the single context pointer.
  struct Count {
    int* hw;
    int* all;
  } c{&hardware, &all};
  s.d3d->EnumDevices(
      [](const char*, const char*, DeviceDesc7* d, void* ctx) -> Result {
        auto* c = static_cast<Count*>(ctx);
        ++*c->all;
        if (d->devCaps & D3DDEVCAPS_HWRASTERIZATION) ++*c->hw;
        // Any other answer could end the enumeration early and make the counts too low.
        return D3DENUMRET_OK;
      },
      &c);
  EXPECT_EQ(all, 1);
  EXPECT_EQ(hardware, 0);
  Device* dev = nullptr;
  EXPECT_EQ(s.d3d->CreateDevice(IID_IDirect3DHALDevice, s.target, &dev), DDERR_INVALIDPARAMS);
}

TEST(Faults, ExtraAdaptersAreEnumeratedAfterTheDisplayDriver) {
  Machine::Get().Reset();
  // The leading false means the adapter has no GUID, so the callback receives a null pointer for
  // it and records "-".
  AdapterInfo noGuid{false, {}, "Mirror driver", "mirror"};
  AdapterInfo second{true, Guid{7, 7, 7, {1, 2, 3, 4, 5, 6, 7, 8}}, "Second display", "display2"};
  Machine::Get().profile().adapters = {noGuid, second};
  std::vector<std::string> seen;
  DirectDrawEnumerateExA(
      [](Guid* g, const char* description, const char*, void* ctx, void*) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(description) + (g ? "+" : "-"));
        // Nonzero asks for the next adapter; zero would stop after the first.
        return 1;
      },
      &seen, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
  EXPECT_EQ(seen, (std::vector<std::string>{"Primary Display Driver-", "Mirror driver-", "Second display+"}));
  void* p = nullptr;
  // Asserted, not just expected, because the next line uses the pointer.
  ASSERT_EQ(DirectDrawCreateEx(&second.guid, &p, IID_IDirectDraw7, nullptr), DD_OK);
  static_cast<DirectDraw*>(p)->Release();
  // The remaining fields are zero, so this matches neither adapter in the profile.
  Guid unknown{9};
  EXPECT_EQ(DirectDrawCreateEx(&unknown, &p, IID_IDirectDraw7, nullptr), DDERR_INVALIDPARAMS);
  // A null GUID asks for the primary display, so no unknown adapter can be the cause of this
  // failure.
  Machine::Get().FailNext(Op::DirectDrawCreate, DDERR_GENERIC);
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &p, IID_IDirectDraw7, nullptr), DDERR_GENERIC);
  // The machine is shared by the tests, so the added adapters are cleared before another one runs.
  Machine::Get().Reset();
}

}  // namespace
}  // namespace pdxtest
