// Shared fixture for the display tests: a device on an off-screen render target, 2-D helpers, goldens.
#include "displaytest.h"

#include "tests/support/golden.h"

namespace pdxtest {

Scene::Scene(uint32_t width, uint32_t height, FormatKind format, bool zBuffer) {
  Machine::Get().Reset();
  D3DXInitialize();
  void* p = nullptr;
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &p, IID_IDirectDraw7, nullptr), DD_OK);
  dd = static_cast<DirectDraw*>(p);
  EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  EXPECT_EQ(dd->QueryInterface(IID_IDirect3D7, &p), DD_OK);
  d3d = static_cast<Direct3D*>(p);
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.width = width;
  desc.height = height;
  desc.pixelFormat = MakeFormat(format);
  desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  EXPECT_EQ(dd->CreateSurface(&desc, &target, nullptr), DD_OK);
  if (zBuffer) {
    SurfaceDesc zd;
    zd.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    zd.width = width;
    zd.height = height;
    zd.pixelFormat = MakeZBufferFormat(16);
    zd.caps.caps = DDSCAPS_ZBUFFER;
    Surface* z = nullptr;
    EXPECT_EQ(dd->CreateSurface(&zd, &z, nullptr), DD_OK);
    EXPECT_EQ(target->AddAttachedSurface(z), DD_OK);
    z->Release();
  }
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev), D3D_OK);
}

Scene::~Scene() {
  for (Surface*& t : textures) SafeRelease(t);
  SafeRelease(dev);
  SafeRelease(target);
  SafeRelease(d3d);
  SafeRelease(dd);
  D3DXUninitialize();
  Machine::Get().Reset();
}

Surface* Scene::MakeTexture(uint32_t width, uint32_t height, FormatKind format, const std::vector<uint32_t>& argb,
                            bool mips) {
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.width = width;
  desc.height = height;
  desc.pixelFormat = MakeFormat(format);
  desc.caps.caps = DDSCAPS_TEXTURE | (mips ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
  Surface* t = nullptr;
  EXPECT_EQ(dd->CreateSurface(&desc, &t, nullptr), DD_OK);
  if (!t) return nullptr;
  std::vector<uint32_t> copy = argb;
  EXPECT_EQ(D3DXLoadTextureFromMemory(dev, t, mips ? D3DX_DEFAULT : 0, copy.data(), nullptr, D3DX_SF_A8R8G8B8, 0,
                                      nullptr, D3DX_FT_LINEAR),
            S_OK);
  textures.push_back(t);
  return t;
}

void Scene::Begin2d(float p) {
  Device* d = dev;
  d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
  d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
  d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRENDERSTATE_CLIPPING, 0);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
  Viewport7 vp;
  d->GetViewport(&vp);
  // The display code's 2-D projection: edges moved by the pixel-centre offset, z passed through.
  const float l = -p, r = vp.Width - p, t = -p, b = vp.Height - p;
  Matrix m;
  m._11 = 2 / (r - l);
  m._22 = 2 / (t - b);
  m._33 = 1;
  m._41 = (l + r) / (l - r);
  m._42 = (t + b) / (b - t);
  m._44 = 1;
  d->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
}

void Scene::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t diffuse) {
  D3DLVERTEX q[4] = {{x0, y0, 0.1f, 0, diffuse, 0xFF000000, u0, v0},
                     {x1, y0, 0.1f, 0, diffuse, 0xFF000000, u1, v0},
                     {x1, y1, 0.1f, 0, diffuse, 0xFF000000, u1, v1},
                     {x0, y1, 0.1f, 0, diffuse, 0xFF000000, u0, v1}};
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0), D3D_OK);
}

void Scene::Fill(uint32_t argb) {
  BltFx fx;
  fx.fillColor = target->codec().Pack(argb);
  EXPECT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
}

std::vector<uint32_t> Pixels(const Surface* s) {
  std::vector<uint32_t> out;
  for (uint32_t y = 0; y < s->height(); ++y)
    for (uint32_t x = 0; x < s->width(); ++x) out.push_back(s->GetPixel(x, y));
  return out;
}

void ExpectGolden(const Surface* surface, const std::string& name) {
  EXPECT_TRUE(testsupport::MatchesGolden(name, surface->width(), surface->height(), Pixels(surface)));
}

}  // namespace pdxtest
