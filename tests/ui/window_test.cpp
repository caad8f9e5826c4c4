// The window base and its classes: geometry from styles, hit tests, drawing with clips and viewports,
// walkers, styles, layered and image windows, covering sets.
#include <cmath>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/render/ttexture.h"
#include "core/ui/timage.h"
#include "core/ui/tlayeredwindow.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// Geometry in a parent 1024 x 768, from a style table (script text), onto a window that may
// already have a position or a size.
struct GeometryCase {
  const char* style;
  TRect before;
  TRect after;
};

class GeometryTest : public UiTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, InitPlacesTheWindow)
{
  const GeometryCase& c = GetParam();
  Run("kCenter = 80000; kMax = 160000");
  TWindow* parent = Add(screen, "parent", TRect(0, 0, 1024, 768));
  Probe* w = Add(parent, "w", c.before);
  auto style = Value(c.style);
  w->Init(TWindowStyle(style.get()));
  EXPECT_EQ(testsupport::RectText(w->GetRect()), testsupport::RectText(c.after)) << c.style;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, GeometryTest,
    ::testing::Values(
        GeometryCase{"{x=kCenter, y=kCenter, w=200, h=100}", TRect(), TRect(412, 334, 612, 434)},
        GeometryCase{"{x=kCenter+10, w=200, h=10}", TRect(), TRect(422, 0, 622, 10)},
        GeometryCase{"{x=kMax-20, w=200, h=10}", TRect(), TRect(1004, 0, 1204, 10)},
        GeometryCase{"{x=-20, w=200, h=10}", TRect(), TRect(1004, 0, 1204, 10)},
        GeometryCase{"{x=-20, w=200, h=10, align=0}", TRect(), TRect(-20, 0, 180, 10)},
        GeometryCase{"{x=100, y=8, w=kMax-10, h=kMax}", TRect(), TRect(100, 8, 1014, 768)},
        GeometryCase{"{x=500, w=100, h=10, align=1}", TRect(), TRect(450, 0, 550, 10)},
        GeometryCase{"{x=500, w=0, h=10, align=1}", TRect(), TRect(0, 0, 0, 10)},
        GeometryCase{"{x=1000, y=700, w=100, h=20, align=10}", TRect(), TRect(900, 680, 1000, 700)},
        GeometryCase{"{x=1000, w=-100, h=10}", TRect(), TRect(900, 0, 1000, 10)},
        // A relative position without a size waits for one.
        GeometryCase{"{x=kCenter, w=0, h=10}", TRect(), TRect(0, 0, 0, 0)},
        // Non-zero stays: a left of 40 and a size already set.
        GeometryCase{"{x=300, y=5, w=50, h=50}", TRect(40, 0, 140, 20), TRect(40, 5, 140, 25)},
        GeometryCase{"{name='n'}", TRect(7, 8, 17, 28), TRect(7, 8, 17, 28)},
        // Values at the ends of the range resolve in 64 bits and stop at the ends.
        GeometryCase{"{x=2147483647, w=10, h=10}", TRect(), TRect(2147324671, 0, 2147324681, 10)},
        GeometryCase{"{x=-2147483648, w=10, h=10, align=2}", TRect(), TRect(INT32_MIN, 0, INT32_MIN + 10, 10)},
        GeometryCase{"{x=kMax-20, w=2147483647, h=10}", TRect(), TRect(INT32_MIN, 0, -1, 10)},
        GeometryCase{"{w=10, h=-2147483648}", TRect(), TRect(0, 160000, 10, 160000)},
        GeometryCase{"{w=10, h=-1/0}", TRect(), TRect(0, 160000, 10, 160000)}));

TEST_F(UiTest, WindowsAtTheEndsOfTheRangeConvertPointsWithoutOverflow)
{
  TWindow* far = Add(screen, "far", TRect(2147483000, 2147483000, INT32_MAX, INT32_MAX));
  TWindow* inner = Add(far, "inner", TRect(600, 600, 700, 700));
  EXPECT_EQ(inner->GetScreenRect(), TRect(2147483600, 2147483600, INT32_MAX, INT32_MAX));
  EXPECT_EQ(inner->ScreenToLocal(TPoint(INT32_MIN, 0)), TPoint(INT32_MIN, -2147483600));
  EXPECT_EQ(inner->LocalToScreen(TPoint(100, -100)), TPoint(INT32_MAX, 2147483500));
  EXPECT_EQ(far->ParentToLocal(TPoint(INT32_MIN, INT32_MIN)), TPoint(INT32_MIN, INT32_MIN));
  EXPECT_EQ(far->LocalToParent(TPoint(INT32_MAX, 0)), TPoint(INT32_MAX, 2147483000));
  TWindow* wide = Add(screen, "wide", TRect());
  wide->MoveTo(INT32_MIN, 0);
  wide->SetSize(INT32_MAX, 10);
  wide->MoveTo(INT32_MAX, 0);
  EXPECT_EQ(wide->GetRect(), TRect(INT32_MAX, 0, INT32_MAX, 10));
  EXPECT_EQ(screen->FindChildAt(TPoint(INT32_MAX - 1, 5), -1), screen);
  manager->Draw(0);
}

TEST_F(UiTest, PostInitCentresAFittedWindow)
{
  Run("kCenter = 80000");
  TWindow* parent = Add(screen, "parent", TRect(0, 0, 1024, 768));
  Probe* w = Add(parent, "w", TRect());
  auto style = Value("{x=kCenter, y=kCenter, fit=true}");
  w->Init(TWindowStyle(style.get()));
  EXPECT_EQ(w->GetRect(), TRect());
  Add(w, "child", TRect(10, 20, 110, 70));
  w->PostInit(TWindowStyle(style.get()));
  EXPECT_EQ(testsupport::RectText(w->GetRect()), "457,349,567,419");
}

TEST_F(UiTest, AGeometryNeedingAParentExtentWaitsForIt)
{
  TWindow* parent = Add(screen, "parent", TRect(0, 0, 0, 0));
  Probe* w = Add(parent, "w", TRect());
  auto style = Value("{x=-10, w=20, h=20}");
  w->Init(TWindowStyle(style.get()));
  EXPECT_EQ(w->GetRect(), TRect());
}

TEST_F(UiTest, IdStringIsHexRightAligned)
{
  TWindow w;
  TString id = w.GetIdString();
  EXPECT_EQ(id.Length(), 8);
  EXPECT_EQ(id, TString::Format("%8x", w.GetSerialId()));
  TWindow next;
  EXPECT_EQ(next.GetSerialId(), w.GetSerialId() + 1);
}

TEST_F(UiTest, AddChildVetoedByActivationLeavesTheParentAsItWas)
{
  TWindow* parent = Add(screen, "parent", TRect(0, 0, 100, 100));
  Add(parent, "a", TRect(0, 0, 10, 10));
  auto* refused = new Probe(&log, "refused");
  refused->activateResult = false;
  EXPECT_FALSE(parent->AddChild(refused, true));
  EXPECT_EQ(parent->GetChildren().size(), 1u);
  EXPECT_EQ(refused->GetParent(), nullptr);
  delete refused;
  // Nor can a window take its own ancestor.
  EXPECT_FALSE(parent->GetChildren().front()->AddChild(parent, false));
  EXPECT_FALSE(parent->AddChild(parent, false));
}

TEST_F(UiTest, HitTestsAtEdgesAndThroughHiddenWindows)
{
  TWindow* panel = Add(screen, "panel", TRect(100, 100, 300, 300));
  Probe* back = Add(panel, "back", TRect(0, 0, 200, 200));
  Probe* front = Add(panel, "front", TRect(50, 50, 100, 100));
  Probe* inner = Add(front, "inner", TRect(0, 0, 10, 10));
  struct Case {
    TPoint point;  // screen
    TWindow* expected;
  } cases[] = {
      {TPoint(150, 150), inner},   {TPoint(159, 159), inner}, {TPoint(160, 160), front},
      {TPoint(199, 199), front},   {TPoint(200, 200), back},  {TPoint(299, 299), back},
      {TPoint(300, 300), screen},  {TPoint(99, 150), screen},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screen->FindChildAt(screen->ScreenToLocal(c.point), -1), c.expected) << c.point.x;
  // A hidden window hides its subtree; the one below shows through.
  front->SetFlags(front->GetFlags() & ~kWindowVisible);
  EXPECT_EQ(screen->FindChildAt(TPoint(150, 150), -1), back);
  EXPECT_FALSE(inner->IsVisibleInTree());
  front->SetFlags(front->GetFlags() | kWindowVisible);
  // Nothing inside a layer that is hidden itself.
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 400));
  Probe* button = Add(dialog, "button", TRect(10, 10, 50, 50));
  EXPECT_EQ(dialog->FindChildAt(TPoint(20, 20), -1), button);
  dialog->SetFlags(dialog->GetFlags() & ~kWindowVisible);
  EXPECT_EQ(dialog->FindChildAt(TPoint(20, 20), -1), dialog);
  EXPECT_FALSE(button->IsVisibleInTree());
  EXPECT_EQ(screen->FindChildAt(TPoint(150, 150), 0), nullptr);
}

TEST_F(UiTest, SetFlagsChangesOnlyTheUpperByteAndGroupStartIsSetDirectly)
{
  Probe* w = Add(screen, "w", TRect(0, 0, 10, 10));
  w->SetFlags(0xFFFFFFFF);
  EXPECT_EQ(w->GetFlags(), 0xFF00u);
  w->SetFlags(kWindowGroupStart | kWindowVisible);
  EXPECT_EQ(w->GetFlags() & kWindowGroupStart, 0u); // SetFlags cannot start a radio group
  w->SetGroupStart(true);
  EXPECT_EQ(w->GetFlags(), kWindowVisible | kWindowGroupStart);
  w->SetGroupStart(false);
  EXPECT_EQ(w->GetFlags(), kWindowVisible);
}

TEST_F(UiTest, FindChildHonoursDepth)
{
  TWindow* a = Add(screen, "a", TRect());
  TWindow* b = Add(a, "b", TRect());
  EXPECT_EQ(screen->FindChild("b", -1), b);
  EXPECT_EQ(screen->FindChild("b", 1), nullptr);
  EXPECT_EQ(screen->FindChild("b", 2), b);
  EXPECT_EQ(screen->FindChild("_screen_", 0), screen);
  EXPECT_EQ(screen->FindChild("none", -1), nullptr);
}

TEST_F(UiTest, DrawTreeClipsToTheParentAndSkipsModalChildrenAndHiddenOnes)
{
  TWindow* panel = Add(screen, "panel", TRect(100, 100, 300, 200));
  Add(panel, "overhang", TRect(150, 50, 400, 80));  // sticks out right of the panel
  Probe* hidden = Add(panel, "hidden", TRect(0, 0, 10, 10));
  Add(hidden, "under-hidden", TRect(0, 0, 5, 5));
  hidden->SetFlags(0);
  auto layer = std::make_unique<TModalWindow>();
  layer->SetSize(50, 50);
  TModalWindow* modalChild = layer.get();
  panel->AddChild(layer.release(), false);
  Rec().Clear();
  EXPECT_TRUE(panel->DrawTree());
  EXPECT_EQ(Rec().Calls("Viewport"), (std::vector<std::string>{"Viewport(100,100,300,200)",
                                                               "Viewport(250,150,500,180)"}));
  EXPECT_EQ(Rec().Calls("Clip"), (std::vector<std::string>{"Clip(100,100,300,200)", "Clip(250,150,300,180)",
                                                           "Clip(100,100,300,200)", "Clip(0,0,1024,768)"}));
  EXPECT_EQ(Rec().ViewportDepth(), 1u);
  // Outside the clip entirely: nothing is pushed, yet the window counts as drawn.
  Probe* away = Add(screen, "away", TRect(2000, 0, 2100, 10));
  Rec().Clear();
  EXPECT_TRUE(away->DrawTree());
  EXPECT_TRUE(Rec().calls.empty());
  EXPECT_FALSE(hidden->DrawTree());
  (void)modalChild;
}

// Deleting every child while the walk goes on: each visit detaches the child it is given.
TEST_F(UiTest, ChildrenDeleteQueuesEveryChild)
{
  TWindow* panel = Add(screen, "panel", TRect());
  for (const char* n : {"a", "b", "c", "d"}) Add(panel, n, TRect());
  ChildrenDelete::DeleteChildrenOf(panel);
  EXPECT_TRUE(panel->GetChildren().empty());
  EXPECT_TRUE(log.empty()); // none deleted yet
  Send(TPlatformEvent::kActivation);
  EXPECT_EQ(log, (std::vector<std::string>{"d:destroyed", "c:destroyed", "b:destroyed", "a:destroyed"}));
}

TEST_F(UiTest, VisitChildrenBackwardsIsCreationOrder)
{
  struct Names : TWindowSpider {
    std::string seen;
    bool Visit(TWindow* w) override
    {
      seen += w->GetName().CStr();
      return seen.size() < 2 || w->GetName() != TString("b");
    }
  };
  for (const char* n : {"a", "b", "c"}) Add(screen, n, TRect());
  Names forward, backward;
  screen->VisitChildren(forward);
  screen->VisitChildren(backward, true);
  EXPECT_EQ(forward.seen, "cb");
  EXPECT_EQ(backward.seen, "ab");
}

TEST_F(UiTest, FitToChildrenNeverShrinks)
{
  Probe* w = Add(screen, "w", TRect(0, 0, 50, 300));
  Add(w, "a", TRect(20, 10, 120, 40));
  Probe* hidden = Add(w, "b", TRect(0, 0, 10, 60));
  hidden->SetFlags(0);
  w->FitToChildren();
  EXPECT_EQ(w->GetWidth(), 120);
  EXPECT_EQ(w->GetHeight(), 300);
}

// ----- styles

TEST_F(UiTest, StyleLookupOrderAndTypes)
{
  Run("gCurrentDefaultStyle = { font='own', parent = { size=12, parent = { deep='yes' } } }");
  auto style = Value("{ off=false, n=12, s='7', t={1,2}, f=function() end, parent={ ignored=1 } }");
  lua_State* L = Script().GetState();
  const int top = lua_gettop(L);
  TWindowStyle s(style.get());
  EXPECT_FALSE(s.GetBool("off", true));                 // found false: no fallback
  EXPECT_EQ(s.GetString("n", ""), TString("12"));
  EXPECT_EQ(s.GetInt("s", 0), 7);
  EXPECT_EQ(s.GetString("font", ""), TString("own"));   // from the default style
  EXPECT_EQ(s.GetInt("size", 0), 12);                   // its parent
  EXPECT_EQ(s.GetString("deep", ""), TString("yes"));   // its parent's parent
  EXPECT_EQ(s.GetInt("ignored", -1), -1);               // the style's own parent is not followed
  TVec4 t = s.GetRect("t", TVec4(9, 9, 9, 9));
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(t.z, 0);
  EXPECT_NE(s.GetTable("t"), nullptr);
  EXPECT_NE(s.GetFunction("f"), nullptr);
  EXPECT_EQ(s.GetFunction("t"), nullptr);
  EXPECT_EQ(s.GetInt("missing", 5), 5);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(UiTest, BadStyleValuesGiveDefaultsAndCyclesEnd)
{
  TDebugLogCapture capture;
  Run("local a = {} local b = { parent = a } a.parent = b gCurrentDefaultStyle = a");
  auto style = Value("{ colour = 5, flag = 'yes', table = 'x' }");
  lua_State* L = Script().GetState();
  const int top = lua_gettop(L);
  TWindowStyle s(style.get());
  TVec4 c = s.GetColor("colour", TVec4(1, 2, 3, 4));
  EXPECT_EQ(c.y, 2);
  EXPECT_FALSE(s.GetBool("flag", true));
  EXPECT_EQ(s.GetTable("table"), nullptr);
  EXPECT_EQ(s.GetInt("absent", 3), 3); // the cycle is cut off
  EXPECT_EQ(lua_gettop(L), top);
  // A style that is no table reads keys as globals, then the default style.
  Run("gCurrentDefaultStyle = nil; somekey = 4");
  auto number = Value("17");
  TWindowStyle odd(number.get());
  EXPECT_EQ(odd.GetInt("somekey", 0), 4);
  EXPECT_EQ(odd.GetInt("other", 1), 1);
  EXPECT_EQ(lua_gettop(L), top + 0);
  // Without any script state every key is absent.
  TWindowStyle none(static_cast<lua_State*>(nullptr), nullptr);
  EXPECT_EQ(none.GetString("name", "dflt"), TString("dflt"));
}

TEST_F(UiTest, StyleReadsFollowIndexAsAScriptWould)
{
  TDebugLogCapture capture;
  Run("gCurrentDefaultStyle = setmetatable({}, { __index = { font = 'inherited' } })"
      "function Fails() error('no such key') end");
  auto style = Value(
      "setmetatable({ name='m', typename='Window' }, { __index = setmetatable({ w=50 }, { __index = { h=20 } }) })");
  lua_State* L = Script().GetState();
  const int top = lua_gettop(L);
  TWindowStyle s(style.get());
  EXPECT_EQ(s.GetInt("w", 0), 50);
  EXPECT_EQ(s.GetInt("h", 0), 20);   // two tables down
  EXPECT_EQ(s.GetString("font", ""), TString("inherited"));  // the default style's own __index
  auto computed = Value("setmetatable({}, { __index = function(t, k) return k .. '!' end })");
  EXPECT_EQ(TWindowStyle(computed.get()).GetString("label", ""), TString("label!"));
  // A failing reader reads as absent; a loop of __index tables ends.
  auto failing = Value("setmetatable({}, { __index = function() Fails() end })");
  EXPECT_EQ(TWindowStyle(failing.get()).GetInt("w", 7), 7);
  EXPECT_TRUE(capture.Contains("reading 'w' failed"));
  auto looped = Value("(function() local a, b = {}, {} setmetatable(a, { __index = b }) "
                      "setmetatable(b, { __index = a }) return a end)()");
  EXPECT_EQ(TWindowStyle(looped.get()).GetInt("w", 3), 3);
  EXPECT_TRUE(capture.Contains("passes more than 32 __index tables"));
  EXPECT_EQ(lua_gettop(L), top);
  // A window built from such a style takes its size.
  TWindow* w = Add(screen, "w", TRect());
  w->Init(s);
  EXPECT_EQ(w->GetRect(), TRect(0, 0, 50, 20));
}

// ----- layered windows

TEST_F(UiTest, LayeredWindowShowsOneLayer)
{
  auto* layered = new TLayeredWindow(3);
  screen->AddChild(layered, false);
  Probe* a = new Probe(&log, "a");
  layered->AddChild(a, false);
  layered->SelectLayer(0); // already current: nothing
  EXPECT_TRUE(a->IsVisible());
  layered->SelectLayer(1);
  EXPECT_FALSE(a->IsVisible());
  Probe* b = new Probe(&log, "b");
  layered->AddChild(b, false);
  layered->SelectLayer(kAllLayers);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(b->IsVisible());
  Probe* all = new Probe(&log, "all");
  layered->AddChild(all, false);
  layered->SelectLayer(2);  // an empty layer but for the all-layers child
  EXPECT_FALSE(a->IsVisible());
  EXPECT_FALSE(b->IsVisible());
  EXPECT_TRUE(all->IsVisible());
  layered->RemoveChild(all);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layered->GetLayer(i).size(), i == 0 ? 1u : (i == 1 ? 1u : 0u));
  delete all;
  layered->SelectLayer(7); // outside the layers: everything hidden, nothing touched
  EXPECT_FALSE(a->IsVisible());
  EXPECT_TRUE(layered->IsKindOf(&TWindow::ClassId));
  EXPECT_FALSE(layered->IsKindOf(&TImage::ClassId));
}

// ----- image windows

TEST_F(UiTest, ImageWindowSizesFromItsImage)
{
  TTextureRef texture = TTexture::CreateRenderTarget(200, 100, true);
  ASSERT_TRUE(texture);
  auto* image = new TImage();
  screen->AddChild(image, false);
  image->SetImage(texture, 1.5f);
  EXPECT_EQ(image->GetWidth(), 300);
  EXPECT_EQ(image->GetHeight(), 150);
  image->SetRotated(true);
  EXPECT_EQ(image->GetWidth(), 150);
  EXPECT_EQ(image->GetHeight(), 300);
  // A style's w does not shrink a window that has a size.
  auto style = Value("{ w = 50, x = 3 }");
  image->Init(TWindowStyle(style.get()));
  EXPECT_EQ(image->GetWidth(), 150);
  EXPECT_EQ(image->GetHeight(), 300);
  EXPECT_EQ(image->GetRect().left, 3);
  EXPECT_FALSE(image->GetTexture()); // the style names no image
}

TEST_F(UiTest, ImageScalesBeyondTheRangeStopAtItsEnds)
{
  TTextureRef texture = TTexture::CreateRenderTarget(200, 100, true);
  ASSERT_TRUE(texture);
  auto* image = new TImage();
  screen->AddChild(image, false);
  struct Case {
    float scale;
    int32_t width, height;
  } cases[] = {{1e30f, INT32_MAX, INT32_MAX}, {-1e30f, INT32_MIN, INT32_MIN}, {std::nanf(""), 0, 0}, {0.5f, 100, 50}};
  for (const Case& c : cases) {
    image->MoveTo(0, 0);
    image->SetImage(texture, c.scale);
    EXPECT_EQ(image->GetRect(), TRect(0, 0, c.width, c.height)) << c.scale;
  }
}

TEST(ImageAutoScale, Table)
{
  struct Case {
    int w, h;
    float scale;
  } cases[] = {{1024, 768, 1.0f}, {512, 384, 2.0f}, {2048, 1536, 0.5f}, {2048, 300, 2.56f}, {0, 0, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(TImage::AutoScale(c.w, c.h, 1024, 768), c.scale) << c.w;
}

// A layer wider than the part shown (a wide display's side bars are filled over every frame) is
// covered by an opaque window of the shown part at its corner; a window sized before it was attached
// tells its layer at once, with no frame's walk of the tree to find it.
TEST_F(UiTest, WindowOfTheShownPartCoversAWideLayer)
{
  TModalWindow* wide = Push("wide", TRect(0, 0, 1280, 768));
  auto* image = new TImage();
  image->SetSize(1024, 768);
  wide->AddChild(image, false);
  EXPECT_FALSE(wide->IsCoveredBy(image));
  manager->SetShownSize(1024, 768);
  EXPECT_TRUE(wide->IsCoveredBy(image));
  EXPECT_NE(wide->GetFlags() & kWindowCovers, 0u);
  image->MoveTo(10, 0);
  EXPECT_FALSE(wide->IsCoveredBy(image));
  image->MoveTo(0, 0);
  EXPECT_TRUE(wide->IsCoveredBy(image));
  wide->SetSize(1300, 768);
  EXPECT_TRUE(wide->IsCoveredBy(image));
  manager->SetShownSize(0, 0);
  EXPECT_FALSE(wide->IsCoveredBy(image));
  EXPECT_EQ(wide->GetFlags() & kWindowCovers, 0u);
  // Attached ready-sized to a layer of its own size, a window covers it before any frame.
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 1024, 768));
  auto* backdrop = new TImage();
  backdrop->SetSize(1024, 768);
  dialog->AddChild(backdrop, false);
  EXPECT_TRUE(dialog->IsCoveredBy(backdrop));
  // Nested in a plain window that leaves the layer, it covers it no more.
  auto* holder = new TWindow();
  dialog->AddChild(holder, false);
  dialog->RemoveChild(backdrop);
  holder->AddChild(backdrop, false);
  EXPECT_TRUE(dialog->IsCoveredBy(backdrop));
  dialog->RemoveChild(holder);
  EXPECT_FALSE(dialog->IsCoveredBy(backdrop));
  EXPECT_EQ(dialog->GetFlags() & kWindowCovers, 0u);
  delete holder;
}

TEST_F(UiTest, CoveringChildMarksItsModal)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 1024, 768));
  EXPECT_EQ(dialog->GetFlags() & kWindowCovers, 0u);
  auto* image = new TImage();
  dialog->AddChild(image, false);
  image->SetSize(1024, 768);
  EXPECT_NE(dialog->GetFlags() & kWindowCovers, 0u);
  image->SetSize(1000, 768);
  EXPECT_EQ(dialog->GetFlags() & kWindowCovers, 0u);
  image->SetSize(1024, 768);
  dialog->RemoveChild(image);
  EXPECT_EQ(dialog->GetFlags() & kWindowCovers, 0u);
  dialog->AddChild(image, false);
  image->SetSize(1024, 768);
  EXPECT_NE(dialog->GetFlags() & kWindowCovers, 0u);
  // An image with alpha does not count as opaque.
  auto style = Value("{ alpha = true }");
  auto* glass = new TImage();
  dialog->AddChild(glass, false);
  glass->Init(TWindowStyle(style.get()));
  glass->SetSize(1024, 768);
  EXPECT_FALSE(dialog->IsCoveredBy(glass));
  // The layer goes with its covering children (ASan checks nothing touches the freed set).
  manager->PopModal();
  Send(TPlatformEvent::kActivation);
  EXPECT_EQ(manager->GetTopModal(), screen);
}

} // namespace
} // namespace uitest
