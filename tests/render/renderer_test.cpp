// The renderer front end against a recording back end: block rules and their log texts, render-target
// blocks, clip stack, fills, texture binding, frame rate and the statistics overlay.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"

namespace {

// Points at the running test's call log. Call dereferences it unchecked, so a back end may only be
// used between SetUp, which sets it before the renderer exists, and the last line of TearDown.
std::vector<std::string>* g_calls = nullptr;

// Only the simple flag varies between textures. Lock fails and there is no surface, so tests can
// exercise binding and render targets but not pixel access.
class FakeTexture : public TRenderTexture {
 public:
  explicit FakeTexture(bool simple) : simple_(simple) {}
  bool IsSimple() const override { return simple_; }
  int GetWidth() const override { return 64; }
  int GetHeight() const override { return 32; }
  bool HasAlpha() const override { return true; }
  pdx::Surface* GetSurface() override { return nullptr; }
  bool Lock(uint32_t**, int*) override { return false; }
  void Unlock() override {}

 private:
  bool simple_;
};

// Records every forwarded call; frames and blocks succeed unless told otherwise.
class RecordingBackend : public TDisplayBackend {
 public:
  // The result flags are read after the call has been recorded, so a begin that the back end
  // refuses still appears in the log.
  bool beginDrawResult = true;
  bool renderTargetResult = true;
  TRect viewport{0, 0, 1024, 768};

  void Call(const std::string& s) { g_calls->push_back(s); }
  bool BeginDraw(bool) override { Call("BeginDraw"); return beginDrawResult; }
  void EndDraw(bool present) override { Call(present ? "EndDraw(present)" : "EndDraw"); }
  bool Begin2d() override { Call("Begin2d"); return true; }
  void End2d() override { Call("End2d"); }
  bool Begin3d() override { Call("Begin3d"); return true; }
  void End3d() override { Call("End3d"); }
  bool BeginRenderTarget(const TRenderTextureRef&, int mode) override {
    Call("BeginRenderTarget(" + std::to_string(mode) + ")");
    return renderTargetResult;
  }
  void EndRenderTarget() override { Call("EndRenderTarget"); }
  void SetBlendMode(int mode) override { Call("SetBlendMode(" + std::to_string(mode) + ")"); }
  void SetTexture(const TRenderTextureRef& t) override { Call(t ? "SetTexture(tex)" : "SetTexture(none)"); }
  void DrawVertices(int, TVertexList*) override { Call("DrawVertices"); }
  void DrawIndexedVertices(int, TVertexList*, const uint16_t*, int) override { Call("DrawIndexedVertices"); }
  // Logs the edges exactly as received and whether a target came along; the colour is dropped, so
  // no test here can check it.
  void FillRect(int l, int t, int r, int b, const TVec4&, const TRenderTextureRef& target) override {
    Call("FillRect(" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
         std::to_string(b) + (target ? ",target)" : ")"));
  }
  // Methods with empty bodies leave no trace, so tests that compare the whole call list neither
  // see nor depend on them.
  void SetCullMode(int) override {}
  void SetTextureFilter(int) override {}
  void SetTextureAddressMode(int, int) override {}
  bool SetClipRect(const TRect& r) override {
    Call("SetClipRect(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + ")");
    return true;
  }
  // Not recorded, so the renderer may query the viewport as often as it likes without disturbing
  // the exact call lists.
  void GetViewport(int* l, int* t, int* r, int* b) override {
    *l = viewport.left;
    *t = viewport.top;
    *r = viewport.right;
    *b = viewport.bottom;
  }
  void PushViewport(int, int, int, int) override {}
  void PopViewport() override {}
  void SetOption(const TString&, const TString&) override {}
  TString GetOption(const TString&) override { return TString(); }
  bool RequiresSquareTextures() override { return false; }
};

// Gives each test its own renderer, created over a RecordingBackend and driven by a hand-moved
// clock. Tests act on the renderer and then compare its state, its log lines and the forwarded
// calls.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    // The factory has to be in place before TRenderer::Get below, because tests write to backend
    // as soon as SetUp returns.
    TRenderer::SetBackendFactory([this] {
      auto b = std::make_unique<RecordingBackend>();
      // Ownership moves to the caller on the next line; this plain pointer is kept so tests can
      // change results and the viewport. It must not be used once TRenderer::Destroy has run.
      backend = b.get();
      return std::unique_ptr<TDisplayBackend>(std::move(b));
    });
    // Reads the member at each call, so a test moves time simply by changing now.
    TPlatform::SetTimeSource([this] { return now; });
    renderer = TRenderer::Get();
  }
  void TearDown() override {
    // The renderer goes first, while g_calls still points at a live log for whatever the back end
    // records on the way out. The callbacks are then reset because they capture this fixture or a
    // test's locals, which are about to disappear.
    TRenderer::Destroy();
    TRenderer::SetBackendFactory(nullptr);
    TRenderer::SetStatisticsDrawer(nullptr);
    TPlatform::SetTimeSource(nullptr);
    g_calls = nullptr;
  }
  // Matches the whole text, arguments included: "EndDraw" does not find "EndDraw(present)".
  bool Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  std::vector<std::string> calls;
  RecordingBackend* backend = nullptr;
  TRenderer* renderer = nullptr;
  // Unsigned 32-bit milliseconds, so adding past the top wraps to zero.
  uint32_t now = 1000;
};

// Table-driven: each case opens some blocks with setup, performs one operation, and checks its
// result, its log output and whether it reached the back end.
TEST_F(RendererTest, BlockRulesRefuseMisuseWithTheirLogTexts) {
  struct Case {
    const char* name;
    std::function<void(TRenderer*)> setup;
    std::function<bool(TRenderer*)> op;  // the result, true for operations without one
    bool result;
    const char* log;  // null: nothing logged
    // A null here skips the forwarding check for that case.
    const char* forwarded;  // the back-end call the operation must (or, when refused, must not) make
    bool reaches;
  };
  auto frame = [](TRenderer* r) { r->BeginDraw(false); };
  auto in2d = [](TRenderer* r) { r->BeginDraw(false); r->Begin2d(); };
  auto in3d = [](TRenderer* r) { r->BeginDraw(false); r->Begin3d(); };
  auto none = [](TRenderer*) {};
  TVertexList list;
  TVertex vertices[3];
  // The list and the index array are captured by reference in the table's lambdas, so they must
  // outlive the loop that runs the cases.
  list.InitFormat2(vertices, 3);
  const uint16_t indices[3] = {0, 1, 2};
  // Two kinds of misplaced end differ. With no block open, End2d is logged and not forwarded. When
  // EndDraw came first and the block was still open, End2d is logged but still forwarded, and the
  // block counts as closed afterwards, which is why those cases return !IsIn2d() or !IsIn3d().
  const std::vector<Case> cases = {
      {"2d in 2d", in2d, [](TRenderer* r) { return r->Begin2d(); }, false,
       "Begin2d called when already in Begin2d state", nullptr, false},
      {"2d in 3d", in3d, [](TRenderer* r) { return r->Begin2d(); }, false,
       "Begin2d called when already in Begin3d state", nullptr, false},
      {"2d outside", none, [](TRenderer* r) { return r->Begin2d(); }, false,
       "ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!", "Begin2d", false},
      {"2d in frame", frame, [](TRenderer* r) { return r->Begin2d(); }, true, nullptr, "Begin2d", true},
      {"3d in 2d", in2d, [](TRenderer* r) { return r->Begin3d(); }, false,
       "Begin3d called when already in Begin2d state", "Begin3d", false},
      {"3d in 3d", in3d, [](TRenderer* r) { return r->Begin3d(); }, false,
       "Begin3d called when already in Begin3d state", nullptr, false},
      {"3d outside", none, [](TRenderer* r) { return r->Begin3d(); }, false,
       "ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!", "Begin3d", false},
      {"end 2d unopened", frame, [](TRenderer* r) { r->End2d(); return true; }, true,
       "End2d called when not in Begin2d state", "End2d", false},
      {"end 3d unopened", frame, [](TRenderer* r) { r->End3d(); return true; }, true,
       "End3d called when not in Begin3d state", "End3d", false},
      {"end 2d late", [](TRenderer* r) { r->BeginDraw(false); r->Begin2d(); r->EndDraw(true); },
       [](TRenderer* r) { r->End2d(); return !r->IsIn2d(); }, true,
       "ERROR: Calling End2d after EndDraw or EndRenderTarget!", "End2d", true},
      {"end 3d late", [](TRenderer* r) { r->BeginDraw(false); r->Begin3d(); r->EndDraw(true); },
       [](TRenderer* r) { r->End3d(); return !r->IsIn3d(); }, true,
       "Calling End3d after EndDraw or EndRenderTarget!", "End3d", true},
      {"draw outside", frame, [&](TRenderer* r) { r->DrawVertices(4, &list); return true; }, true,
       "DrawVertices called when not in Begin2d or Begin3d state", "DrawVertices", false},
      {"indexed outside", frame, [&](TRenderer* r) { r->DrawIndexedVertices(4, &list, indices, 3); return true; },
       true, "DrawIndexedVertices called when not in Begin2d or Begin3d state", "DrawIndexedVertices", false},
      {"draw in 3d", in3d, [&](TRenderer* r) { r->DrawVertices(4, &list); return true; }, true, nullptr,
       "DrawVertices", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case tears that down and starts with a new
    // renderer; a block left open by one case would otherwise change the next.
    TearDown();
    SetUp();
    c.setup(renderer);
    // Calls are cleared and log capture begins only after setup, so the checks below see the
    // operation alone.
    calls.clear();
    TDebugLogCapture log;
    EXPECT_EQ(c.op(renderer), c.result);
    if (c.log) {
      // Must be an ASSERT: with no line logged, indexing element 0 below would be out of range.
      ASSERT_EQ(log.Lines().size(), 1u);
      EXPECT_EQ(log.Lines()[0], c.log);
    } else {
      EXPECT_TRUE(log.Lines().empty());
    }
    if (c.forwarded) {
      EXPECT_EQ(Called(c.forwarded), c.reaches);
    }
  }
}

TEST_F(RendererTest, RefusedBeginLeavesTheOpenBlockOpen) {
  renderer->BeginDraw(false);
  ASSERT_TRUE(renderer->Begin2d());
  EXPECT_FALSE(renderer->Begin2d());
  EXPECT_TRUE(renderer->IsIn2d());
  EXPECT_FALSE(renderer->IsIn3d());
}

TEST_F(RendererTest, SkippedFrameLeavesTheRendererOutsideAFrame) {
  backend->beginDrawResult = false;
  EXPECT_FALSE(renderer->BeginDraw(false));
  EXPECT_FALSE(renderer->IsDrawing());
}

TEST_F(RendererTest, RenderTargetBlocks) {
  auto simple = std::make_shared<FakeTexture>(true);
  auto target = std::make_shared<FakeTexture>(false);
  {
    TDebugLogCapture log;
    // Both refusals, a simple texture and a target requested inside an open frame, are silent and
    // stop before the back end. Mode 0 marks these attempts; the accepted one below uses 3.
    EXPECT_FALSE(renderer->BeginRenderTarget(simple, 0));
    renderer->BeginDraw(false);
    EXPECT_FALSE(renderer->BeginRenderTarget(target, 0));
    renderer->EndDraw(false);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(Called("BeginRenderTarget(0)"));
  }
  ASSERT_TRUE(renderer->BeginRenderTarget(target, 3));
  EXPECT_TRUE(Called("BeginRenderTarget(3)"));
  EXPECT_TRUE(renderer->IsDrawing());
  EXPECT_TRUE(renderer->Begin2d());  // no BeginDraw needed inside a block
  renderer->End2d();
  renderer->EndRenderTarget();
  EXPECT_FALSE(renderer->IsDrawing());
  EXPECT_FALSE(renderer->IsInRenderTarget());

  // Here the back end is asked and declines, and the renderer must not count the block as open.
  backend->renderTargetResult = false;
  EXPECT_FALSE(renderer->BeginRenderTarget(target, 0));
  EXPECT_FALSE(renderer->IsDrawing());
}

// Traced: the first push forwards its rectangle; the pop after it finds only the bottom entry,
// keeps it and forwards nothing; the second push forwards; the last pop forwards the bottom again.
// That makes three calls in all.
TEST_F(RendererTest, ClipStackKeepsItsBottomAndForwardsTheTop) {
  EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 0, 0));
  renderer->PopClipRect();
  EXPECT_TRUE(calls.empty());
  renderer->PushClipRect(TRect(0, 0, 1024, 768));
  renderer->PopClipRect();
  EXPECT_EQ(renderer->GetClipRect(), TRect(0, 0, 1024, 768));
  renderer->PushClipRect(TRect(50, 60, 5000, 70));  // taken as given, not intersected
  EXPECT_EQ(renderer->GetClipRect(), TRect(50, 60, 5000, 70));
  renderer->PopClipRect();
  EXPECT_EQ(calls, (std::vector<std::string>{"SetClipRect(0,0,1024,768)", "SetClipRect(50,60,5000,70)",
                                             "SetClipRect(0,0,1024,768)"}));
}

// With the viewport's corner at 100,50 the first fill becomes 110,60 to 600,90, and its right edge
// is then cut to 300. A fill into a target skips both steps, so even the -5 passes through
// unchanged.
TEST_F(RendererTest, ScreenFillsAreViewportRelativeAndClipped) {
  backend->viewport = TRect(100, 50, 300, 150);
  renderer->FillRect(TRect(10, 10, 500, 40), TVec4(1, 0, 0, 1), TRenderTextureRef());
  renderer->FillRect(TRect(-5, 0, 8, 9), TVec4(1, 0, 0, 1), std::make_shared<FakeTexture>(false));
  EXPECT_EQ(calls, (std::vector<std::string>{"FillRect(110,60,300,90)", "FillRect(-5,0,8,9,target)"}));
}

// Setting a simple texture still reaches the back end, but as no texture, so whatever was bound
// before is released.
TEST_F(RendererTest, SimpleTexturesAreNeverBound) {
  renderer->SetTexture(std::make_shared<FakeTexture>(true));
  EXPECT_FALSE(renderer->GetTexture());
  auto texture = std::make_shared<FakeTexture>(false);
  renderer->SetTexture(texture);
  EXPECT_EQ(renderer->GetTexture(), texture);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetTexture(none)", "SetTexture(tex)"}));
}

// The rate is renewed on every fifteenth EndDraw and covers the 14 gaps between those frames: 14 /
// 0.28 s = 50. Until the first renewal it reads 0.
TEST_F(RendererTest, FrameRateSpansTheMeasuredIntervals) {
  for (int i = 0; i < 14; ++i) {
    now += 20;
    renderer->EndDraw(true);
    EXPECT_EQ(renderer->GetFramesPerSecond(), 0.0f);
  }
  now += 20;
  renderer->EndDraw(true);
  EXPECT_FLOAT_EQ(renderer->GetFramesPerSecond(), 50.0f);
  // A clock that stands still keeps the last value instead of dividing by zero.
  for (int i = 0; i < 15; ++i) renderer->EndDraw(true);
  EXPECT_FLOAT_EQ(renderer->GetFramesPerSecond(), 50.0f);
  // Across the clock's wrap the difference is taken modulo 2^32.
  now = 0xFFFFFF00u;
  // The clock's jump just before this loop falls outside the figure, since only gaps between the
  // batch's own frames count: 14 / 0.14 s = 100. This relies on the earlier loops having completed
  // whole batches of 15.
  for (int i = 0; i < 15; ++i) {
    now += 10;
    renderer->EndDraw(true);
  }
  EXPECT_FLOAT_EQ(renderer->GetFramesPerSecond(), 100.0f);
}

TEST_F(RendererTest, StatisticsOverlay) {
  // The return value is the state before the flip: off at first, then on. The third toggle leaves
  // the overlay on for the frame below.
  EXPECT_FALSE(renderer->ToggleStatistics());
  EXPECT_TRUE(renderer->ToggleStatistics());
  renderer->ToggleStatistics();
  SetConfig("current_sprite_count", "12");
  SetConfig("texture_ram_allocated", "4096");
  // Text that is not a number must show as 0kB, while 4096 bytes show as 4kB.
  SetConfig("max_texture_ram_allocated", "junk");
  std::vector<std::string> texts;
  // The drawer runs inside a 2D block that EndDraw opens for the overlay, after the test's own
  // frame content.
  TRenderer::SetStatisticsDrawer([&](const TString& text) {
    texts.push_back(text.CStr());
    EXPECT_TRUE(renderer->IsIn2d());
  });
  renderer->BeginDraw(false);
  calls.clear();
  renderer->EndDraw(true);
  ASSERT_EQ(texts.size(), 1u);
  // The process's own memory changes from run to run and build to build: read back, not matched.
  const std::regex layout(
      "Marrowgate Version 4\\.0\\.23\\.1<br>0\\.000000 FPS<tab pos='150'>Sprites: 12<br>Mem: ([0-9]+)kB<tab "
      "pos='150'>TexMem: 4kB<br>MaxMem: ([0-9]+)kB<tab pos='150'>MaxTexMem: 0kB<br>");
  std::smatch figures;
  // The captured figures are read only after a full match, so a layout change stops the test here.
  ASSERT_TRUE(std::regex_match(texts[0], figures, layout)) << texts[0];
  const long mem = std::stol(figures[1]), maxMem = std::stol(figures[2]);
  EXPECT_GT(mem, 0) << "what the allocator has handed out";
  EXPECT_GE(maxMem, mem);
  // A block of 8 MB held while the figures are taken shows in both.
  std::vector<char> held(8u << 20, 1);
  // The new text is stored in texts[0] first because the match results keep iterators into the
  // string; a temporary would leave them dangling.
  ASSERT_TRUE(std::regex_match(texts[0] = renderer->FormatStatistics().CStr(), figures, layout)) << texts[0];
  // The block adds 8192 kB; asking for 6144 leaves room for other memory being released in
  // between.
  EXPECT_GE(std::stol(figures[1]), mem + 6 * 1024) << "an 8 MB block held";
  EXPECT_GE(std::stol(figures[2]), std::stol(figures[1]));
  // Reading the block after the figures keeps it in use until they have been taken.
  EXPECT_EQ(held[held.size() / 2], 1);
  // The overlay is drawn before the frame is presented. The BeginDraw call is absent because the
  // log was cleared after it.
  EXPECT_EQ(calls, (std::vector<std::string>{"Begin2d", "FillRect(0,0,300,64)", "End2d",
                                             "EndDraw(present)"}));
  // TearDown does not touch these settings, so the test replaces its own values itself.
  SetConfig("current_sprite_count", "");
  SetConfig("texture_ram_allocated", "");
  SetConfig("max_texture_ram_allocated", "");
}

}  // namespace
