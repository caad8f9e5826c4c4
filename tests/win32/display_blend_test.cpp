// Recorded device state of the display handler: blend modes with their texture stages, the 2-D and 3-D
// blocks, filtering, addressing, culling and options.
#include "display_fixture.h"

#include "core/render/tblendmode.h"

namespace displaytest {
namespace {

using namespace pdx;

// Drives the display handler through its state-setting calls and reads the results back from the
// device, without drawing anything. Each test first sets up a 640x480 window, because the readers
// ask the device held in the handler's data. States stay in the device from one call to the next,
// so a check proves something only where the earlier value differs from the expected one or was
// overwritten on purpose. The value below serves that purpose: it is written first, and a state
// that still holds it afterwards was left alone by the call.
constexpr uint32_t kUnset = 0xEEEE;  // a value no blend state takes: "unchanged" keeps it

// Rows fill these fields by position, so their order must stay in step with the table. The first
// two lines are what a case sets up, the last two what the device must hold afterwards.
struct BlendCase {
  int mode;
  bool alphaTarget, newSubtractive, newRenderBlend, textured;
  uint32_t src, dest, enable;
  uint32_t colorArg1, colorOp, alphaArg1, alphaOp;
};

TEST_F(DisplayTest, BlendModesSetTheTableStates) {
  ASSERT_TRUE(Display(640, 480, false));
  const uint32_t TEX = D3DTA_TEXTURE, TF = D3DTA_TFACTOR, DIF = D3DTA_DIFFUSE, REP = D3DTA_ALPHAREPLICATE;
  const uint32_t MOD = D3DTOP_MODULATE, SEL = D3DTOP_SELECTARG1;
  // Opaque switches blending off and leaves both factors alone, hence 0 after two kUnset. The
  // modes -1 and 9 leave all three blend states alone but still get the modulate texture stages.
  // On a normal target the new subtractive option changes only the alpha stage, from TEX, MOD to
  // TF, SEL. In the last row even the colour operation stays unwritten while its argument is set.
  const BlendCase cases[] = {
      {kBlendNormal, false, false, false, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, TEX, MOD, TEX, MOD},
      {kBlendOpaque, false, false, false, false, kUnset, kUnset, 0, TEX, MOD, TF, SEL},
      {kBlendAdditiveAlpha, false, false, false, false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, TEX, MOD, TEX, MOD},
      {kBlendSubtractive, false, false, false, false, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1, TEX, MOD, TEX, MOD},
      {kBlendSubtractive, false, true, false, false, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1, TEX, MOD, TF, SEL},
      {kBlendMultiplicative, false, false, false, false, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1, TEX, MOD, TEX, MOD},
      {-1, false, false, false, false, kUnset, kUnset, kUnset, TEX, MOD, TEX, MOD},
      {9, false, false, false, false, kUnset, kUnset, kUnset, TEX, MOD, TEX, MOD},
      // Alpha targets: the colour channels receive the drawn alpha, the written alpha is 1.
      {kBlendNormal, true, false, false, false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, DIF | REP, SEL, TF, SEL},
      {kBlendNormal, true, false, false, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, TEX | REP, SEL, TF, SEL},
      {kBlendNormal, true, false, true, true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, TEX | REP, MOD, TF, SEL},
      {kBlendNormal, true, false, true, false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, DIF | REP, SEL, TF, SEL},
      {kBlendSubtractive, true, false, false, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, DIF | REP, SEL, TF,
       SEL},
      {kBlendSubtractive, true, true, false, false, D3DBLEND_ONE, D3DBLEND_ONE, 1, TF, SEL, TF, SEL},
      {kBlendSubtractive, true, true, true, false, D3DBLEND_ONE, D3DBLEND_ONE, 1, TF, kUnset, TF, SEL},
  };
  // Nothing is drawn, so one texture can serve as the bound texture and as the render target in
  // the same case.
  auto texture = std::make_shared<TDxRenderTexture>(8, 8, true);
  ASSERT_TRUE(texture->CreateSurface());
  for (const BlendCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.alphaTarget ? " alpha target" : "") +
                 (c.newSubtractive ? " new subtractive" : "") + (c.newRenderBlend ? " new render blend" : "") +
                 (c.textured ? " textured" : ""));
    // Both options are written in every round, also when off, so that no case inherits them from
    // the one before.
    Handler()->SetOption("new_subtractive", c.newSubtractive ? "1" : "0");
    Handler()->SetOption("new_render_blend", c.newRenderBlend ? "1" : "0");
    Renderer()->SetTexture(c.textured ? texture : TRenderTextureRef());
    // The target goes straight into the handler's data, so SetBlendMode sees it without a target
    // switch that could write states of its own.
    Data().renderTargetTexture = c.alphaTarget ? texture : TRenderTextureRef();
    Data().renderTargetMode = c.alphaTarget ? 4 : 0;
    // The seven states are overwritten after the option and texture calls, so that nothing those
    // calls write can pass for the work of SetBlendMode.
    for (uint32_t s : {D3DRENDERSTATE_SRCBLEND, D3DRENDERSTATE_DESTBLEND, D3DRENDERSTATE_ALPHABLENDENABLE})
      Data().device->SetRenderState(s, kUnset);
    for (uint32_t s : {D3DTSS_COLORARG1, D3DTSS_COLOROP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAOP})
      Data().device->SetTextureStageState(0, s, kUnset);
    Handler()->SetBlendMode(c.mode);
    // The requested number is kept as it is, even for -1 and 9, which select no blend factors.
    EXPECT_EQ(Data().blendMode, c.mode);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_SRCBLEND), c.src);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_DESTBLEND), c.dest);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), c.enable);
    // With all bits set the factor's alpha is 0xFF, so the rows that select TF for alpha produce
    // an alpha of 1.
    EXPECT_EQ(RenderState(D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu);
    EXPECT_EQ(StageState(D3DTSS_COLORARG1), c.colorArg1);
    EXPECT_EQ(StageState(D3DTSS_COLOROP), c.colorOp);
    EXPECT_EQ(StageState(D3DTSS_ALPHAARG1), c.alphaArg1);
    EXPECT_EQ(StageState(D3DTSS_ALPHAOP), c.alphaOp);
  }
  // The last case leaves its texture set as the target, so the reference is dropped before the
  // renderer is torn down.
  Data().renderTargetTexture.reset();
}

TEST_F(DisplayTest, BlockKindsSetTheirFixedStates) {
  ASSERT_TRUE(Display(640, 480, false));
  // The stage flag picks the reader: texture stage 0 when true, the render states when false.
  struct Expect {
    uint32_t state;
    bool stage;
    uint32_t in2d, in3d;
  };
  // Specular, clipping, both depth states, culling and the two address modes differ between the
  // blocks, so a block that failed to set them would show the other's value. Blend factors and
  // filters are the same in both.
  const Expect expected[] = {
      {D3DRENDERSTATE_SPECULARENABLE, false, 0, 1},
      {D3DRENDERSTATE_CLIPPING, false, 0, 1},
      {D3DRENDERSTATE_ZENABLE, false, 0, 1},
      {D3DRENDERSTATE_ZWRITEENABLE, false, 0, 1},
      {D3DRENDERSTATE_CULLMODE, false, D3DCULL_NONE, D3DCULL_CCW},
      {D3DRENDERSTATE_SRCBLEND, false, D3DBLEND_SRCALPHA, D3DBLEND_SRCALPHA},
      {D3DRENDERSTATE_DESTBLEND, false, D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCALPHA},
      {D3DTSS_ADDRESSU, true, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
      {D3DTSS_ADDRESSV, true, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
      {D3DTSS_MINFILTER, true, D3DTFN_LINEAR, D3DTFN_LINEAR},
      {D3DTSS_MAGFILTER, true, D3DTFG_LINEAR, D3DTFG_LINEAR},
      {D3DTSS_MIPFILTER, true, D3DTFP_LINEAR, D3DTFP_LINEAR},
  };
  ASSERT_TRUE(Renderer()->BeginDraw(false));
  // Cleared first, so that finding it set afterwards proves Begin2d asks for a new projection.
  Data().projectionDirty = false;
  ASSERT_TRUE(Renderer()->Begin2d());
  EXPECT_TRUE(Data().projectionDirty);
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.state);
    EXPECT_EQ(e.stage ? StageState(e.state) : RenderState(e.state), e.in2d);
  }
  // The 2-D block is closed before the 3-D one opens, and both run inside the same frame.
  Renderer()->End2d();
  ASSERT_TRUE(Renderer()->Begin3d());
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.state);
    EXPECT_EQ(e.stage ? StageState(e.state) : RenderState(e.state), e.in3d);
  }
  Renderer()->End3d();
  // Without specular Gouraud shading a 3-D block leaves specular alone.
  Data().noSpecularGouraud = true;
  // The block above wrote 1 here, so the marker is needed to tell "left alone" from "set again".
  Data().device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, kUnset);
  ASSERT_TRUE(Renderer()->Begin3d());
  EXPECT_EQ(RenderState(D3DRENDERSTATE_SPECULARENABLE), kUnset);
  Renderer()->End3d();
  Renderer()->EndDraw(false);
}

TEST_F(DisplayTest, FilterAddressCullAndOptions) {
  ASSERT_TRUE(Display(640, 480, false));
  TDxDisplayHandler& h = *Handler();
  h.SetTextureFilter(0);
  EXPECT_EQ(StageState(D3DTSS_MINFILTER), D3DTFN_POINT);
  EXPECT_EQ(StageState(D3DTSS_MAGFILTER), D3DTFG_POINT);
  EXPECT_EQ(StageState(D3DTSS_MIPFILTER), D3DTFP_POINT);
  h.SetTextureFilter(2);  // changes nothing
  EXPECT_EQ(StageState(D3DTSS_MINFILTER), D3DTFN_POINT);
  // The two axes are set separately: 2 gives mirroring across, and 7 ends up as clamping down.
  h.SetTextureAddressMode(2, 7);
  EXPECT_EQ(StageState(D3DTSS_ADDRESSU), D3DTADDRESS_MIRROR);
  EXPECT_EQ(StageState(D3DTSS_ADDRESSV), D3DTADDRESS_CLAMP);
  // One element has to name std::pair, since bare braces give the type deduction nothing to work
  // with. Modes 0 and 9 both end with no culling.
  for (auto [mode, cull] : {std::pair{2, D3DCULL_CW}, {3, D3DCULL_CCW}, {0, D3DCULL_NONE}, {9, D3DCULL_NONE}}) {
    h.SetCullMode(mode);
    EXPECT_EQ(RenderState(D3DRENDERSTATE_CULLMODE), cull);
  }
  h.SetOption("antialias", "1");
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ANTIALIAS), D3DANTIALIAS_SORTINDEPENDENT);
  EXPECT_EQ(Renderer()->GetOption("antialias"), TString("1"));
  h.SetOption("antialias", "0");
  EXPECT_EQ(RenderState(D3DRENDERSTATE_ANTIALIAS), D3DANTIALIAS_NONE);
  // This option can be set, as the blend test relies on, but reading it gives the same empty text
  // as an unknown name.
  h.SetOption("new_render_blend", "1");
  EXPECT_EQ(h.GetOption("new_render_blend"), TString(""));
  EXPECT_EQ(h.GetOption("unknown"), TString(""));
  EXPECT_EQ(h.GetOption("16bitmode"), TString("0"));
  // The answer follows the stored display depth at the time of asking, and 15 bits count as a
  // 16-bit mode.
  Data().displayBitDepth = 15;
  EXPECT_EQ(h.GetOption("16bitmode"), TString("1"));
}

}  // namespace
}  // namespace displaytest
