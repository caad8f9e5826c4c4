// The display drawing back end: frames, block states, blend and texture stages, projections, vertex
// draws with their driver workarounds, rectangle fills, viewports and options.
#include "win32/dxdisplayhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/base/tcolor.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/render/tblendmode.h"
#include "core/render/trenderer.h"
#include "platform/display/machine.h"
#include "win32/displayhost.h"
#include "win32/dxerror.h"

using namespace pdx;

// Turns the renderer's calls into Direct3D 7 device calls. A frame runs from BeginDraw, which
// checks the surfaces, opens the scene and clears the depth buffer, through 2D or 3D blocks that
// set default states, to EndDraw, which closes the scene and presents. Each draw first goes
// through SetVertexFormat, which chooses lighting and, in 2D, replaces a projection marked dirty.
// Blend mode, render target and bound texture together decide the texture stages, so a change of
// mode or texture applies them again. Lost surfaces lead to Restore or to the broken mark, which
// stops further frames and vertex draws.
#define HANDLER_ERROR(r) LogDxError((r), "dxdisplayhandler", __LINE__)

namespace {

TRenderer* Renderer() { return TRenderer::Peek(); }
bool RendererIn2d() { return Renderer() && Renderer()->IsIn2d(); }

// Copies the sixteen floats as they lie in memory, so both matrix types must keep the same row and
// column order.
Matrix ToMatrix(const TMat4& m) {
  Matrix out;
  std::memcpy(out.m(), &m.m[0][0], sizeof(float) * 16);
  return out;
}

// Scales the value to the whole mask and cuts off the bits below the channel. With mask 0xF800 and
// value 0.5 the product is 0x7C00 and the result 0x7800, which is 15 of 31. A zero mask gives 0,
// so a format without alpha needs no special case. NaN is replaced first because clamp would let
// it through to the integer cast.
uint32_t ChannelFill(float value, uint32_t mask) {
  const double v = std::clamp(static_cast<double>(std::isnan(value) ? 0.0f : value), 0.0, 1.0);
  return static_cast<uint32_t>(v * static_cast<double>(mask)) & mask;
}

}  // namespace

TDxDisplayData::TDxDisplayData() : context(std::make_unique<TDXContext>()) {}

// The render target is a plain pointer with a counted reference, so it must be released by hand.
// It and the target texture go before the context, which owns the DirectDraw and Direct3D objects.
TDxDisplayData::~TDxDisplayData() {
  SafeRelease(renderTarget);
  renderTargetTexture.reset();
  context.reset();
}

TDxDisplayHandler* TDxDisplayHandler::Create() { return new TDxDisplayHandler(); }

void InstallDxDisplayBackend() {
  TRenderer::SetBackendFactory([] { return std::unique_ptr<TDisplayBackend>(TDxDisplayHandler::Create()); });
}

// Any mode other than 1 and 2 clamps, which is what Begin2d relies on when it passes 0; Begin3d
// passes 1 to wrap.
uint32_t ToTextureAddress(int mode) {
  if (mode == 1) return D3DTADDRESS_WRAP;
  if (mode == 2) return D3DTADDRESS_MIRROR;
  return D3DTADDRESS_CLAMP;
}

// A state already at the value is not set again: the stages are applied at every texture change, and
// each call to the device takes its lock.
void TDxDisplayHandler::RenderState(uint32_t state, uint32_t value, int line) {
  if (!data_->device) return;
  // A failed read does not count as a match: the state is then set anyway.
  if (uint32_t now = 0; data_->device->GetRenderState(state, &now) == D3D_OK && now == value) return;
  const Result r = data_->device->SetRenderState(state, value);
  if (Failed(r)) LogDxError(r, "dxdisplayhandler", line);
}

// Works on stage 0 alone. The line passed in is the caller's, so a logged error points to the
// state that failed and not to this helper.
void TDxDisplayHandler::StageState(uint32_t type, uint32_t value, int line) {
  if (!data_->device) return;
  if (uint32_t now = 0; data_->device->GetTextureStageState(0, type, &now) == D3D_OK && now == value) return;
  const Result r = data_->device->SetTextureStageState(0, type, value);
  if (Failed(r)) LogDxError(r, "dxdisplayhandler", line);
}

// --- frames ---------------------------------------------------------------------------------

bool TDxDisplayHandler::BeginDraw(bool keepPreviousFrame) {
  TDxDisplayData& d = *data_;
  if (!d.device || d.directXBroken) return false;
  TDXContext& context = *d.context;
  Surface* front = context.GetFrontBuffer();
  Surface* back = context.GetBackBuffer();
  if (!front || front->IsLost() != DD_OK) {
    // A lost front buffer marks the display broken only while the host is active. Otherwise just
    // this frame is refused, and a later BeginDraw looks again.
    if (GetDisplayHost().IsActive()) MarkDirectXBroken();
    return false;
  }
  if (!back || back->IsLost() != DD_OK) return false;
  const Result flip = front->GetFlipStatus(DDGFS_ISFLIPDONE);
  // The previous flip is still pending. The frame is refused without waiting, so the caller can do
  // other work and try again, or block in WaitForFlip.
  if (flip == DDERR_WASSTILLDRAWING) return false;
  if (Failed(flip)) HANDLER_ERROR(flip);
  if (keepPreviousFrame && !context.CopyFrontToBack()) {
    MarkDirectXBroken();
    return false;
  }
  Result r = d.device->BeginScene();
  // Surfaces can be lost between the checks above and this call. They are restored and the scene
  // is tried once more; a second failure marks the display broken, while any other first failure
  // only costs this frame.
  if (r == DDERR_SURFACELOST) {
    DebugLog("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene");
    // A frame begun while a restore is running must not start another one, or the two would call
    // each other without end.
    if (d.inRestore) {
      MarkDirectXBroken();
      return false;
    }
    Restore();
    // Restore can leave the display broken or without a device, so both are checked again before
    // the device is used.
    if (d.directXBroken || !d.device) {
      d.inScene = false;
      return false;
    }
    r = d.device->BeginScene();
    if (Failed(r)) {
      HANDLER_ERROR(r);
      MarkDirectXBroken();
      d.inScene = false;
      return false;
    }
  } else if (Failed(r)) {
    HANDLER_ERROR(r);
    d.inScene = false;
    return false;
  }
  ++d.workingCount;
  // Direct3D clears only inside the current viewport. The whole display is therefore set for the
  // depth clear, and the caller's viewport is put back afterwards; otherwise old depth values
  // would remain outside it.
  if (Result v = ApplyDeviceViewport(d.displayRect, d.device, d.displayRect); Failed(v)) HANDLER_ERROR(v);
  context.ClearZBuffer(D3DCLEAR_ZBUFFER);
  if (Result v = ApplyDeviceViewport(d.viewport, d.device, d.displayRect); Failed(v)) HANDLER_ERROR(v);
  d.inScene = true;
  return true;
}

void TDxDisplayHandler::EndDraw(bool present) {
  TDxDisplayData& d = *data_;
  if (!d.inScene) return;
  // Cleared before anything can fail, so every way out leaves the scene closed and a second
  // EndDraw does nothing.
  d.inScene = false;
  if (!d.device) return;
  Result r = d.device->EndScene();
  if (r == D3DERR_SCENE_END_FAILED) {
    MarkDirectXBroken();
    return;
  }
  if (Failed(r)) HANDLER_ERROR(r);
  // Present runs only after a successful EndScene and its result replaces r, so the checks below
  // handle a surface lost in either step. While a movie plays the scene is closed but not shown.
  if (present && !GetDisplayHost().IsMoviePlaying() && Succeeded(r)) r = d.context->Present();
  if (r == DDERR_SURFACELOST) {
    DebugLog("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
    Restore();
  } else if (Failed(r)) {
    HANDLER_ERROR(r);
    DebugLog("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
    Restore();
  }
}

void TDxDisplayHandler::WaitForFlip() {
  // The loop below ends on any result except "still drawing", so a lost surface does not hang it.
  Surface* front = data_->context->GetFrontBuffer();
  if (!front) return;
  while (front->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING) GetDisplayHost().Sleep(1);
}

bool TDxDisplayHandler::IsPresentDone() {
  Surface* back = data_->context ? data_->context->GetBackBuffer() : nullptr;
  if (!back) return false;
  // Full screen presents by flipping and a window by copying, so each asks for its own status.
  // Errors count as done; only "still drawing" means wait.
  const Result r = data_->fullScreen ? back->GetFlipStatus(DDGFS_ISFLIPDONE) : back->GetBltStatus(DDGBS_ISBLTDONE);
  return r != DDERR_WASSTILLDRAWING;
}

uint32_t TDxDisplayHandler::PresentDoneIn() {
  // A frame presented is shown at the next refresh, and the display takes no other before it.
  const int64_t us = pdx::Machine::Get().PresentDueInUs();
  // Rounds up so that a caller sleeping this long does not wake too early: 16667 microseconds
  // become 17 milliseconds, and 1 becomes 1. Zero or less means that no time is known.
  return us > 0 ? static_cast<uint32_t>((us + 999) / 1000) : TPlatform::kPresentUnknown;
}

// --- blocks ---------------------------------------------------------------------------------

bool TDxDisplayHandler::Begin2d() {
  RenderState(D3DRENDERSTATE_SPECULARENABLE, 0, __LINE__);
  RenderState(D3DRENDERSTATE_CLIPPING, 0, __LINE__);
  SetTextureAddressMode(0, 0);
  SetBlendMode(kBlendNormal);
  SetTextureFilter(1);
  SetZTest(false);
  SetZWrite(false);
  SetCullMode(1);
  SetWorldTransform(TMat4());
  SetViewTransform(TMat4());
  // The projection left by a 3D block does not suit pixel coordinates, so the first 2D draw has to
  // build its own.
  data_->projectionDirty = true;
  return true;
}

void TDxDisplayHandler::End2d() {
  // Unbinding goes through the renderer rather than straight to the device, so that the texture it
  // reports from GetTexture agrees with what is bound.
  if (TRenderer* r = Renderer()) r->SetTexture(TRenderTextureRef());
  SetWorldTransform(TMat4());
  SetViewTransform(TMat4());
}

bool TDxDisplayHandler::Begin3d() {
  // On displays marked noSpecularGouraud the state is left as it was, which after Begin2d means
  // off. The projection is not touched in this method either: the device keeps the 2D one until
  // SetPerspective or SetProjection replaces it.
  if (!data_->noSpecularGouraud) RenderState(D3DRENDERSTATE_SPECULARENABLE, 1, __LINE__);
  RenderState(D3DRENDERSTATE_CLIPPING, 1, __LINE__);
  SetZTest(true);
  SetZWrite(true);
  SetBlendMode(kBlendNormal);
  SetTextureFilter(1);
  SetTextureAddressMode(1, 1);
  SetCullMode(3);
  return true;
}

// --- states ---------------------------------------------------------------------------------

bool TDxDisplayHandler::IsAlphaTarget() const {
  // Both conditions are needed, since the mode has a meaning only while a target texture is set.
  // For such a target the colour channels carry alpha values, which changes the blend factors and
  // the texture stages.
  return data_->renderTargetTexture && data_->renderTargetMode == 4;
}

void TDxDisplayHandler::SetBlendMode(int mode) {
  TDxDisplayData& d = *data_;
  // Remembered so that SetTexture can apply the stages for the same mode again.
  d.blendMode = mode;
  const bool alphaTarget = IsAlphaTarget();
  // A factor of 0 means "leave it as it is", which lets the opaque mode switch blending off
  // without touching the factors.
  auto states = [&](int src, int dest, uint32_t enable) {
    if (src) RenderState(D3DRENDERSTATE_SRCBLEND, static_cast<uint32_t>(src), __LINE__);
    if (dest) RenderState(D3DRENDERSTATE_DESTBLEND, static_cast<uint32_t>(dest), __LINE__);
    RenderState(D3DRENDERSTATE_ALPHABLENDENABLE, enable, __LINE__);
  };
  switch (mode) {
    case kBlendNormal:
      // On an alpha target the stages deliver coverage as colour with a source alpha of 1, so ONE
      // adds it up: 0.25 already there and 0.5 drawn give 0.75. A normal target gets the usual mix
      // by source alpha.
      states(D3DBLEND_SRCALPHA, alphaTarget ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA, 1);
      break;
    case kBlendOpaque:
      states(0, 0, 0);
      break;
    case kBlendAdditiveAlpha:
      states(D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1);
      break;
    case kBlendSubtractive:
      // On a normal target the picture is darkened by the inverse of the source colour: 0.8 under
      // a source of 0.25 becomes 0.6. That formula does not suit stored coverage, so an alpha
      // target uses other factors.
      if (alphaTarget)
        states(d.newSubtractive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA,
               d.newSubtractive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA, 1);
      else
        states(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1);
      break;
    case kBlendMultiplicative:
      states(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1);
      break;
    // An unknown mode keeps the current blend factors, but it is still recorded and its stages are
    // applied below.
    default:
      break;
  }
  ApplyTextureStages(mode);
}

void TDxDisplayHandler::ApplyTextureStages(int mode) {
  const TDxDisplayData& d = *data_;
  // The factor is opaque white, so wherever a stage selects TFACTOR it yields exactly 1.
  RenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFFu, __LINE__);
  if (!IsAlphaTarget()) {
    StageState(D3DTSS_COLORARG1, D3DTA_TEXTURE, __LINE__);
    if (d.newRenderBlend) StageState(D3DTSS_COLORARG2, D3DTA_CURRENT, __LINE__);
    StageState(D3DTSS_COLOROP, D3DTOP_MODULATE, __LINE__);
    // These modes do not use the texture's alpha, so it is fixed at 1. All others multiply the
    // texture's alpha by the vertex alpha, which lets a vertex colour fade a picture.
    if (mode == kBlendOpaque || (mode == kBlendSubtractive && d.newSubtractive)) {
      StageState(D3DTSS_ALPHAARG1, D3DTA_TFACTOR, __LINE__);
      StageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, __LINE__);
    } else {
      StageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE, __LINE__);
      StageState(D3DTSS_ALPHAOP, D3DTOP_MODULATE, __LINE__);
    }
    return;
  }
  const bool subtractiveNew = mode == kBlendSubtractive && d.newSubtractive;
  if (subtractiveNew) {
    StageState(D3DTSS_COLORARG1, D3DTA_TFACTOR, __LINE__);
  } else if (Renderer() && Renderer()->GetTexture()) {
    // Copies alpha into red, green and blue, so what lands in the target is coverage and not the
    // picture's colour. With newRenderBlend it is multiplied by the vertex alpha: 0.5 and 0.5
    // store 0.25. Without it the texture's alpha is taken alone.
    StageState(D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, __LINE__);
    if (d.newRenderBlend) {
      StageState(D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, __LINE__);
      StageState(D3DTSS_COLOROP, D3DTOP_MODULATE, __LINE__);
    }
  } else {
    StageState(D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, __LINE__);
    if (d.newRenderBlend) StageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1, __LINE__);
  }
  if (!d.newRenderBlend) StageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1, __LINE__);
  // Alpha is already in the colour channels; a source alpha of 1 keeps the SRCALPHA blend factor
  // from multiplying it in a second time.
  StageState(D3DTSS_ALPHAARG1, D3DTA_TFACTOR, __LINE__);
  StageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, __LINE__);
}

void TDxDisplayHandler::SetTexture(const TRenderTextureRef& texture) {
  if (!IsDeviceReady()) return;
  Surface* surface = texture ? texture->GetSurface() : nullptr;
  const Result r = data_->device->SetTexture(0, surface);
  if (Failed(r)) HANDLER_ERROR(r);
  // On an alpha target the stages differ with and without a texture, so they must follow each
  // change. ApplyTextureStages asks the renderer for its current texture and does not see the
  // argument given here.
  ApplyTextureStages(data_->blendMode);
}

// Modes other than 0 and 1 change nothing and leave the previous filter in force.
void TDxDisplayHandler::SetTextureFilter(int mode) {
  if (mode == 0) {
    StageState(D3DTSS_MINFILTER, D3DTFN_POINT, __LINE__);
    StageState(D3DTSS_MAGFILTER, D3DTFG_POINT, __LINE__);
    StageState(D3DTSS_MIPFILTER, D3DTFP_POINT, __LINE__);
  } else if (mode == 1) {
    StageState(D3DTSS_MINFILTER, D3DTFN_LINEAR, __LINE__);
    StageState(D3DTSS_MAGFILTER, D3DTFG_LINEAR, __LINE__);
    StageState(D3DTSS_MIPFILTER, D3DTFP_LINEAR, __LINE__);
  }
}

void TDxDisplayHandler::SetTextureAddressMode(int u, int v) {
  StageState(D3DTSS_ADDRESSU, ToTextureAddress(u), __LINE__);
  StageState(D3DTSS_ADDRESSV, ToTextureAddress(v), __LINE__);
}

void TDxDisplayHandler::SetCullMode(int mode) {
  // Mode 2 culls clockwise faces and mode 3 counter-clockwise ones; every other value, such as the
  // 1 from Begin2d, draws both sides.
  const uint32_t cull = mode == 2 ? D3DCULL_CW : mode == 3 ? D3DCULL_CCW : D3DCULL_NONE;
  RenderState(D3DRENDERSTATE_CULLMODE, cull, __LINE__);
}

void TDxDisplayHandler::SetDrawsChangeEveryFrame(bool changing) {
  if (data_->device) data_->device->SetCallsChangeEveryFrame(changing);
}

void TDxDisplayHandler::SetZTest(bool on) { RenderState(D3DRENDERSTATE_ZENABLE, on ? 1 : 0, __LINE__); }
void TDxDisplayHandler::SetZWrite(bool on) { RenderState(D3DRENDERSTATE_ZWRITEENABLE, on ? 1 : 0, __LINE__); }

void TDxDisplayHandler::SetShadeMode(int mode) {
  RenderState(D3DRENDERSTATE_SHADEMODE, mode == 2 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT, __LINE__);
}

void TDxDisplayHandler::SetWorldTransform(const TMat4& matrix) {
  if (!data_->device) return;
  const Matrix m = ToMatrix(matrix);
  data_->device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
}

void TDxDisplayHandler::SetViewTransform(const TMat4& matrix) {
  if (!data_->device) return;
  const Matrix m = ToMatrix(matrix);
  if (Result r = data_->device->SetTransform(D3DTRANSFORMSTATE_VIEW, &m); Failed(r)) HANDLER_ERROR(r);
}

void TDxDisplayHandler::SetProjection(const TMat4& matrix) {
  data_->projection = matrix;
  // Inside a 2D block the next draw in any format except 3 replaces this matrix with the pixel
  // projection.
  data_->projectionDirty = true;
  if (!data_->device) return;
  const Matrix m = ToMatrix(matrix);
  if (Result r = data_->device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m); Failed(r)) HANDLER_ERROR(r);
}

void TDxDisplayHandler::SetPerspective(float zNear, float zFar, float fov, float aspect) {
  TDxDisplayData& d = *data_;
  if (!d.device) return;
  d.nearPlane = zNear;
  d.farPlane = zFar;
  TRect v;
  // Only the part of the viewport inside both the display and the clip rectangle is drawn to. The
  // projection is cut down to that part, so that clipping hides the edges of the scene without
  // squeezing or moving the rest.
  v.Intersect(d.viewport, d.displayRect);
  v.Intersect(v, d.clipRect);
  const float vw = static_cast<float>(v.right - v.left), vh = static_cast<float>(v.bottom - v.top);
  const float pw = static_cast<float>(d.viewport.right - d.viewport.left);
  const float ph = static_cast<float>(d.viewport.bottom - d.viewport.top);
  // An aspect of 0 asks for the visible part's own height over width: 640 by 480 gives 0.75.
  if (aspect == 0.0f && vw != 0.0f) aspect = vh / vw;
  const float s = ph != 0.0f ? vh / ph : 1.0f;
  // The tangent of half the angle grows in step with the height, the angle itself does not. With
  // 240 of 480 rows visible, 90 degrees becomes 2 * atan(0.5), about 53.1 degrees.
  if (s != 1.0f) fov = 2.0f * std::atan(std::tan(fov / 2.0f) * s);
  TVec2 c;
  // Twice the distance between the centres of the visible part and the viewport, as a share of the
  // viewport's size. If only 0 to 320 of 0 to 640 is visible, this is (320 - 640 + 0 - 0) / 640 =
  // -0.5; with nothing cut off it is 0.
  if (pw != 0.0f) c.x = static_cast<float>(v.right - d.viewport.right + v.left - d.viewport.left) / pw;
  if (ph != 0.0f) c.y = static_cast<float>(v.bottom - d.viewport.bottom + v.top - d.viewport.top) / ph;
  TMat4 projection;
  projection.SetPerspective(zNear, zFar, fov, aspect, c);
  const Matrix m = ToMatrix(projection);
  if (Result r = d.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m); Failed(r)) HANDLER_ERROR(r);
}

void TDxDisplayHandler::SetAmbientLight(const TVec4& colour) {
  TColor c;
  c.SetFromFloats(colour);
  RenderState(D3DRENDERSTATE_AMBIENT, c.GetRaw(), __LINE__);
}

void TDxDisplayHandler::SetMaterial(const Material7& material) {
  if (!data_->device) return;
  if (Result r = data_->device->SetMaterial(&material); Failed(r)) HANDLER_ERROR(r);
}

uint32_t TDxDisplayHandler::SetVertexFormat(int format) {
  TDxDisplayData& d = *data_;
  // Formats 1 to 3 bring their own colours and are drawn unlit; any other format is lit by the
  // device.
  RenderState(D3DRENDERSTATE_LIGHTING, (format >= 1 && format <= 3) ? 0 : 1, __LINE__);
  // These vertices are already in screen coordinates and bypass the projection, so a dirty one can
  // wait for the next draw that needs it.
  if (format == 3) return D3DFVF_TLVERTEX;
  const uint32_t fvf = (format == 1 || format == 2) ? D3DFVF_LVERTEX : D3DFVF_VERTEX;
  if (d.projectionDirty && RendererIn2d()) {
    d.projectionDirty = false;
    // 2D coordinates count from the viewport's corner even when the clip rectangle cuts that
    // corner off. With the viewport at 100 and the clip at 150, ox is 50, so x = 50 falls on the
    // first visible column.
    const float ox = d.viewport.left < d.clipRect.left ? static_cast<float>(d.clipRect.left - d.viewport.left) : 0;
    const float oy = d.viewport.top < d.clipRect.top ? static_cast<float>(d.clipRect.top - d.viewport.top) : 0;
    TRect v;
    v.Intersect(d.viewport, d.displayRect);
    v.Intersect(v, d.clipRect);
    const float w = static_cast<float>(v.right - v.left), h = static_cast<float>(v.bottom - v.top);
    const float p = d.pixelCentreOffset;
    const float l = ox - p, r = ox + w - p, t = oy - p, b = oy + h - p;
    TMat4 m;
    for (auto& row : m.m)
      for (float& e : row) e = 0;
    // Maps l to -1 and r to 1. For l = 50.5 and r = 250.5 the scale is 0.01 and the shift -1.505,
    // so 50.5 gives -1. The vertical scale is negative because t is less than b, which makes y
    // grow downwards.
    m.m[0][0] = 2.0f / (r - l);
    m.m[1][1] = 2.0f / (t - b);
    m.m[2][2] = 1.0f;
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    m.m[3][3] = 1.0f;
    SetProjection(m);
  }
  return fvf;
}

// --- drawing --------------------------------------------------------------------------------

namespace {

// How far a piece of a long list may go and where the next one starts, so that no primitive is split.
void PieceRule(int kind, int* step, int* overlap) {
  // The next piece starts at step minus overlap. A triangle strip of 100000 vertices is drawn as
  // 65534 vertices from 0 and then 34468 from 65532, repeating two vertices so that no triangle is
  // missing at the seam.
  switch (kind) {
    case 2: *step = 65534; *overlap = 0; break;  // line list
    case 3: *step = 65535; *overlap = 1; break;  // line strip
    case 4: *step = 65535; *overlap = 0; break;  // triangle list: 65535 is a multiple of 3
    case 5: *step = 65534; *overlap = 2; break;  // triangle strip: even starts keep the winding
    default: *step = 65535; *overlap = 0; break;
  }
}

}  // namespace

void TDxDisplayHandler::DrawVertices(int kind, TVertexList* list) {
  TDxDisplayData& d = *data_;
  if (d.directXBroken || !list || !list->IsValid()) return;
  // With this setting plain lists are also drawn through DrawIndexedVertices, using indices that
  // simply count 0, 1, 2 and so on, so both kinds of draw take the same path and its copying
  // workaround.
  if (brokenIndexedVertices_.Get()) {
    const int total = list->GetCount();
    const uint32_t n = static_cast<uint32_t>(std::clamp(total, 0, 65535));
    if (!d.identityIndices || d.identityIndexCapacity < n) {
      // Capacity doubles up to 65535, the limit used for 16-bit indices: a first list of 100
      // vertices allocates 128. The array is kept for later draws and only grows.
      uint32_t capacity = d.identityIndexCapacity ? d.identityIndexCapacity : 1;
      while (capacity < n) capacity = std::min<uint32_t>(capacity * 2, 65535);
      d.identityIndices = std::make_unique<uint16_t[]>(capacity);
      for (uint32_t i = 0; i < capacity; ++i) d.identityIndices[i] = static_cast<uint16_t>(i);
      d.identityIndexCapacity = capacity;
    }
    if (total <= 65535 || kind == 6) {
      if (total > 65535) {
        // A fan shares its first vertex: it cannot be cut into identity-indexed pieces.
        const uint32_t fvf = SetVertexFormat(list->GetFormat());
        if (d.device) d.device->DrawPrimitiveKept(kind, fvf, list->GetVertices(), total, list->GetKeptTag());
        return;
      }
      DrawIndexedVertices(kind, list, d.identityIndices.get(), static_cast<int>(n));
      return;
    }
    int step = 0, overlap = 0;
    PieceRule(kind, &step, &overlap);
    for (int start = 0; start < total;) {
      const int count = std::min(step, total - start);
      TVertexList piece;
      piece.Init(list->GetFormat(), list->GetVertices() + start, count);
      piece.SetKeptTag(list->GetKeptTag());  // a piece of kept vertices is kept too
      DrawIndexedVertices(kind, &piece, d.identityIndices.get(), count);
      // Must come before the step forward. After the last piece of a line strip, start would
      // become total - 1, the next piece would hold one vertex, and the overlap would cancel the
      // advance for ever.
      if (start + count >= total) break;
      start += count - overlap;
    }
    return;
  }
  if (!d.device) return;
  const uint32_t fvf = SetVertexFormat(list->GetFormat());
  const Result r = d.device->DrawPrimitiveKept(kind, fvf, list->GetVertices(), list->GetCount(), list->GetKeptTag());
  // Running out of video memory has its own handling and does not mark the display broken, as
  // other failures do.
  if (r == DDERR_OUTOFVIDEOMEMORY) {
    DebugLog("DrawVertices out of video memory");
    HandleOutOfVideoMemory();
  } else if (Failed(r)) {
    HANDLER_ERROR(r);
    MarkDirectXBroken();
  }
}

void TDxDisplayHandler::DrawIndexedVertices(int kind, TVertexList* list, const uint16_t* indices, int count) {
  TDxDisplayData& d = *data_;
  if (d.directXBroken || !list || !list->IsValid() || !indices || count <= 0) return;
  const uint32_t fvf = SetVertexFormat(list->GetFormat());
  if (!d.device) return;
  Result r;
  // Resolves the indices here and draws the result as a plain list: indices 0, 1, 2, 0, 2, 3 over
  // four vertices become six vertices. The buffer is a member, so its memory is reused between
  // calls.
  if (copyIndexedVertices_) {
    copiedVertices_.resize(static_cast<size_t>(count));
    const TVertex* source = list->GetVertices();
    const int available = list->GetCount();
    for (int i = 0; i < count; ++i) {
      const int index = indices[i];
      copiedVertices_[i] = index < available ? source[index] : TVertex();  // never read past the list
    }
    r = d.device->DrawPrimitive(kind, fvf, copiedVertices_.data(), count, 0);  // copies of this call only
  } else {
    r = d.device->DrawIndexedPrimitiveKept(kind, fvf, list->GetVertices(), list->GetCount(), indices, count,
                                           list->GetKeptTag());
  }
  if (Failed(r)) HANDLER_ERROR(r);
}

void TDxDisplayHandler::FillRect(int left, int top, int right, int bottom, const TVec4& colour,
                                 const TRenderTextureRef& target) {
  TDxDisplayData& d = *data_;
  TRenderer* renderer = Renderer();
  // While a frame is being drawn, the fill to the current target is made as a quad so that it
  // keeps its place among the other draws and blends by its alpha. Otherwise, or with an explicit
  // target, the surface is filled directly and the colour replaces what was there.
  if (!target && renderer && renderer->IsDrawing()) {
    const bool was2d = renderer->IsIn2d(), was3d = renderer->IsIn3d();
    // The fill needs 2D states. An open 3D block is closed first and begun again at the end, while
    // a 2D block that was already open stays open.
    if (was3d) renderer->End3d();
    if (!was2d) renderer->Begin2d();
    TVertex quad[4];
    TVec2 corners[4] = {TVec2(left, top), TVec2(right, top), TVec2(right, bottom), TVec2(left, bottom)};
    const TVec2 texture[2] = {TVec2(0, 0), TVec2(0, 0)};
    // The rectangle is given in display coordinates but the 2D projection counts from the
    // viewport's corner, so the corner is subtracted.
    BuildTexturedQuad(TVec2(-d.viewport.left, -d.viewport.top), quad, corners, texture, TMat3(),
                      IsAlphaTarget() ? colour.w : 1.0f, colour);
    // Held by reference while the untextured quad is drawn, then bound again for the caller.
    const TRenderTextureRef kept = renderer->GetTexture();
    renderer->SetTexture(TRenderTextureRef());
    renderer->SetBlendMode(0);
    TVertexList list;
    list.InitFormat2(quad, 4);
    // Kind 6 is a triangle fan, which is why the corners run around the rectangle's edge.
    DrawVertices(6, &list);
    renderer->SetTexture(kept);
    if (!was2d) renderer->End2d();
    if (was3d) renderer->Begin3d();
    return;
  }
  Surface* surface = nullptr;
  TRect bounds;
  if (target) {
    surface = target->GetSurface();
    bounds = TRect(0, 0, target->GetWidth(), target->GetHeight());
  } else {
    surface = d.context->GetBackBuffer();
    bounds.Intersect(renderer ? renderer->GetClipRect() : TRect(), d.displayRect);
  }
  if (!surface) return;
  TRect r;
  r.Intersect(TRect(left, top, right, bottom), bounds);
  if (r.left >= r.right || r.top >= r.bottom) return;
  TDisplayHost& host = GetDisplayHost();
  // A hosted back buffer is scaled, so the clipped rectangle is scaled as well, cutting off
  // fractions: at 1.5, 10 to 21 becomes 15 to 31. An explicit target keeps its own pixel size.
  if (!target && host.IsHosted()) {
    const float s = host.GetViewportScale();
    r = TRect(static_cast<int>(r.left * s), static_cast<int>(r.top * s), static_cast<int>(r.right * s),
              static_cast<int>(r.bottom * s));
  }
  PixelFormat format;
  Result result = surface->GetPixelFormat(&format);
  if (Failed(result)) HANDLER_ERROR(result);
  BltFx fx;
  // The channel masks do not overlap, so adding the parts is the same as combining their bits.
  fx.fillColor = ChannelFill(colour.w, format.aMask) + ChannelFill(colour.z, format.bMask) +
                 ChannelFill(colour.y, format.gMask) + ChannelFill(colour.x, format.rMask);
  const Rect dest{r.left, r.top, r.right, r.bottom};
  result = surface->Blt(&dest, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  if (Failed(result)) HANDLER_ERROR(result);
}

// --- viewports ------------------------------------------------------------------------------

pdx::Result ApplyDeviceViewport(const TRect& rect, Device* device, const TRect& bounds) {
  if (!device) return E_POINTER;
  int l = std::max(rect.left, 0), t = std::max(rect.top, 0);
  int r = std::max(rect.right, l), b = std::max(rect.bottom, t);
  const int bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
  // A viewport wholly beyond the display shrinks to its last column or row instead of failing: on
  // a 640 wide display, 700 to 800 becomes 639 to 640.
  if (l >= bw) l = bw - 1;
  if (t >= bh) t = bh - 1;
  r = std::min(r, bw);
  b = std::min(b, bh);
  Viewport7 vp;
  int x = l, y = t, w = r - l, h = b - t;
  TDisplayHost& host = GetDisplayHost();
  if (host.IsHosted()) {
    const float s = host.GetViewportScale();
    x = static_cast<int>(x * s + 0.5f);
    y = static_cast<int>(y * s + 0.5f);
    w = static_cast<int>(w * s + 0.5f);
    h = static_cast<int>(h * s + 0.5f);
    TDxDisplayHandler* handler = TDxDisplayHandler::Get();
    if (s != 0.0f && handler) {
      int dw = 0, dh = 0;
      bool full = false;
      handler->GetDisplayMode(&dw, &dh, &full);
      // Position and size are rounded separately and can together pass the edge by a pixel. At
      // scale 1.25 and width 101, x = 50 gives 63 and w = 51 gives 64, or 127 in all, while the
      // scaled display ends at 126; w is cut to 63.
      if (dw < (x + w) / s) w = static_cast<int>(dw * s + 0.5f) - x;
      if (dh < (y + h) / s) h = static_cast<int>(dh * s + 0.5f) - y;
    }
  }
  // Negative sizes can only come from an empty display; the device refuses them as huge.
  vp.X = static_cast<uint32_t>(x);
  vp.Y = static_cast<uint32_t>(y);
  vp.Width = static_cast<uint32_t>(w);
  vp.Height = static_cast<uint32_t>(h);
  vp.MinZ = 0.0f;
  vp.MaxZ = 1.0f;
  return device->SetViewport(&vp);
}

bool TDxDisplayHandler::ApplyViewport() {
  TDxDisplayData& d = *data_;
  if (!d.device) return false;
  TRect v;
  v.Intersect(d.viewport, d.clipRect);
  const Result r = ApplyDeviceViewport(v, d.device, d.displayRect);
  if (Failed(r)) HANDLER_ERROR(r);
  return Succeeded(r);
}

void TDxDisplayHandler::SetViewport(int left, int top, int right, int bottom) {
  TDxDisplayData& d = *data_;
  if (!d.device) return;
  d.projectionDirty = true;
  // Kept so that a rectangle refused by the device does not stay on record, where later
  // projections would be worked out from it.
  const TRect old = d.viewport;
  d.viewport = TRect(left, top, right, bottom);
  if (!ApplyViewport()) {
    DebugLog("Bad viewport: %d, %d, %d, %d", left, top, right, bottom);
    d.viewport = old;
  }
  d.projectionDirty = true;
}

void TDxDisplayHandler::PushViewport(int left, int top, int right, int bottom) {
  // The current viewport is saved before SetViewport runs, so a pop still matches this push when
  // the new rectangle is refused.
  data_->viewportStack.push_front(data_->viewport);
  SetViewport(left, top, right, bottom);
}

void TDxDisplayHandler::PopViewport() {
  TDxDisplayData& d = *data_;
  if (d.viewportStack.empty()) return;  // unpaired pops keep the current viewport
  d.viewport = d.viewportStack.front();
  d.viewportStack.pop_front();
  if (d.device) ApplyDeviceViewport(d.viewport, d.device, d.displayRect);
  d.projectionDirty = true;
}

void TDxDisplayHandler::GetViewport(int* left, int* top, int* right, int* bottom) {
  *left = data_->viewport.left;
  *top = data_->viewport.top;
  *right = data_->viewport.right;
  *bottom = data_->viewport.bottom;
}

bool TDxDisplayHandler::SetClipRect(const TRect& rect) {
  // The new rectangle stays recorded even when there is no device or it refuses the viewport;
  // false then tells the caller that it is not in force.
  data_->clipRect = rect;
  data_->projectionDirty = true;
  return ApplyViewport();
}

// --- options --------------------------------------------------------------------------------

void TDxDisplayHandler::SetOption(const TString& name, const TString& value) {
  TDxDisplayData& d = *data_;
  // The value is read as a number: "1" switches on, while "0", negative numbers and words such as
  // "true" switch off.
  const bool on = std::strtol(value.CStr(), nullptr, 10) > 0;
  if (name == "antialias") {
    d.antialias = on;
    RenderState(D3DRENDERSTATE_ANTIALIAS, on ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE, __LINE__);
  } else if (name == "hint_antialias") {
    d.hintAntialias = on;
  } else if (name == "new_subtractive") {
    // Nothing is sent to the device here. The blend factors follow at the next SetBlendMode, the
    // texture stages at the next SetBlendMode or SetTexture.
    d.newSubtractive = on;
  } else if (name == "new_render_blend") {
    d.newRenderBlend = on;
  }
}

TString TDxDisplayHandler::GetOption(const TString& name) {
  const TDxDisplayData& d = *data_;
  if (name == "antialias") return d.antialias ? "1" : "0";
  if (name == "hint_antialias") return d.hintAntialias ? "1" : "0";
  if (name == "new_subtractive") return d.newSubtractive ? "1" : "0";
  // A report rather than a setting: it follows from the display's depth or its low memory mark,
  // and SetOption ignores the name.
  if (name == "16bitmode")
    return (d.lowMemoryVideo || d.displayBitDepth == 16 || d.displayBitDepth == 15) ? "1" : "0";
  return TString();
}
