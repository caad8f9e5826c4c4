// Buttons: the order of a press, releases off the button, mask hits, radio groups, the default and
// cancel buttons of Enter and Escape, hot keys, and actions that change their button.
#include <functional>
#include <string>
#include <vector>

#include "core/script/lua/lua.h"
#include "core/ui/timage.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowscript.h"
#include "widgets_fixture.h"

namespace uitest {
namespace {

// Runs a function for the press, so a test can look at the world as the action sees it.
class FnAction : public TButton::Action {
 public:
  explicit FnAction(std::function<void(TButton*)> fn) : fn_(std::move(fn)) {}
  void Run(TButton* button) override { fn_(button); }

 private:
  std::function<void(TButton*)> fn_;
};

std::string Kinds(const TWindowManager& wm)
{
  std::string out;
  for (const auto& m : wm.GetQueuedMessages())
    out += std::to_string(m->GetKind()) + ":" + m->GetName().CStr() + " ";
  return out;
}

TEST_F(WidgetTest, AClosingButtonOnTheScreenLeavesTheScreen)
{
  manager->AttachScript(std::make_unique<TWindowScript>());
  TButton* b = Widget<TButton>(screen, "{name='quit', close=true, x=10, y=10, w=50, h=20}");
  EXPECT_TRUE(b->Press());
  manager->DispatchMessages();
  EXPECT_EQ(manager->GetModalStack().size(), 1u);
  EXPECT_EQ(manager->GetTopModal(), screen);
  EXPECT_EQ(manager->GetRoot(), screen);
  EXPECT_EQ(b->GetParent(), screen);
}

TEST_F(WidgetTest, PressRunsSoundCloseActionPressThenToggle)
{
  manager->AttachScript(std::make_unique<TWindowScript>());
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 300));
  TButton* b = Widget<TButton>(dialog, "{name='go', type=1, close=true, sound='click.ogg', x=10, y=10, w=50, h=20}");
  std::string seen;
  b->SetAction(std::make_unique<FnAction>([&](TButton* button) {
    log.push_back("action");
    seen = Kinds(*manager) + "on=" + std::to_string(button->GetToggleState());
  }));
  b->SetState(TButton::kStatePressed);
  log.clear();
  EXPECT_TRUE(b->Press());
  EXPECT_EQ(log, (std::vector<std::string>{"sound:click.ogg", "action"}));
  const std::string close = "1:" + std::string(dialog->GetIdString().CStr()) + " ";
  EXPECT_EQ(seen, close + "on=0"); // the action runs after the close message, before the toggle
  EXPECT_EQ(Kinds(*manager), close + "3:go ");
  EXPECT_TRUE(b->GetToggleState());
  lua_State* L = manager->GetWindowScript()->GetState();
  lua_pushliteral(L, "gReturnValue");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_STREQ(lua_tostring(L, -1), "go");
  lua_pop(L, 1);
}

TEST_F(WidgetTest, ReleaseOffTheButtonPressesNothing)
{
  Probe* panel = Add(screen, "panel", TRect(0, 0, 400, 300));
  TButton* b = Widget<TButton>(panel, "{name='b', sound='click.ogg', rolloversound='roll.ogg', x=10, y=10, w=50, h=20}");
  panel->onMessage = [](TMessage*) { return true; };
  Send(TPlatformEvent::kMouseMove, 20, 20);
  EXPECT_EQ(b->GetState(), TButton::kStateRollover);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sound:roll.ogg"}));
  Send(TPlatformEvent::kLeftDown, 20, 20);
  EXPECT_EQ(b->GetState(), TButton::kStatePressed);
  Send(TPlatformEvent::kLeftUp, 200, 200);
  EXPECT_EQ(b->GetState(), TButton::kStateNormal);
  EXPECT_FALSE(manager->IsMouseListener(b));
  EXPECT_EQ(Sounds().size(), 1u); // no click
  for (const auto& line : log) EXPECT_NE(line, "panel:msg:b");

  // On the button: click, then the roll-over sound again as it returns to rollover.
  Send(TPlatformEvent::kMouseMove, 20, 20);
  Send(TPlatformEvent::kLeftDown, 20, 20);
  Send(TPlatformEvent::kLeftUp, 21, 21);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sound:roll.ogg", "sound:roll.ogg", "sound:click.ogg", "sound:roll.ogg"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "panel:msg:b"), 1);
}

struct MaskCase {
  bool fix;
  TPoint point;
  bool off;
};

class ButtonMaskTest : public WidgetTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ButtonMaskTest, HitsFollowTheFixSetting)
{
  // A 50 x 25 mask on a 100 x 50 button: its left half bright, its right half dark.
  TTextureRef mask = MakeTexture("mask.png", 50, 25, 0xFF000000u);
  uint32_t* pixels = nullptr;
  int pitch = 0;
  ASSERT_TRUE(mask->Lock(&pixels, &pitch));
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) pixels[y * pitch + x] = 0xFF000014u; // blue 20: on the button
  mask->Unlock();
  SetConfig("fixbuttonmask", GetParam().fix ? "1" : "0");
  TButton* b = Widget<TButton>(screen, "{name='m', mask='mask.png', x=0, y=0, w=100, h=50}");
  ASSERT_EQ(b->GetMaskWidth(), 50);
  EXPECT_EQ(b->IsOffButton(GetParam().point), GetParam().off);
  SetConfig("fixbuttonmask", "");
}

INSTANTIATE_TEST_SUITE_P(Points, ButtonMaskTest,
                         ::testing::Values(MaskCase{true, TPoint(40, 10), false},   // mask (20, 5)
                                           MaskCase{true, TPoint(60, 10), true},    // mask (30, 5): dark
                                           MaskCase{false, TPoint(10, 5), false},   // mask (20, 10)
                                           MaskCase{false, TPoint(40, 10), true},   // mask (80, 20): beyond
                                           MaskCase{true, TPoint(100, 10), true})); // outside the button

TEST_F(WidgetTest, AMaskThatCannotBeReadLeavesNone)
{
  TTextureRef empty = TTexture::Create(TTexture::MakeAssetKey("empty.png", false, false, false));
  TTextureRef unlockable = MakeTexture("gone.png", 8, 8);
  unlockable->GetTextureData()->FreeSurface(); // keeps its size, refuses the lock
  TButton b;
  b.SetMask(empty);
  EXPECT_EQ(b.GetMaskWidth(), 0);
  b.SetMask(unlockable);
  EXPECT_EQ(b.GetMaskWidth(), 0);
  b.SetMask(nullptr);
  EXPECT_EQ(b.GetMaskWidth(), 0);
  textures.push_back(empty);
}

TEST_F(WidgetTest, RadioGroupsRunFromOneMarkToTheNext)
{
  TWindow* panel = Add(screen, "panel", TRect(0, 0, 400, 300));
  TButton* a1 = Widget<TButton>(panel, "{name='a1', type=2, beginGroup=true, on=true}");
  TButton* a2 = Widget<TButton>(panel, "{name='a2', type=2}");
  // The first of a new group, on from its style: the group before keeps its choice.
  TButton* b1 = Widget<TButton>(panel, "{name='b1', type=2, beginGroup=true, on=true}");
  TButton* b2 = Widget<TButton>(panel, "{name='b2', type=2}");
  Probe* mark = Add(panel, "mark", TRect());
  mark->SetGroupStart(true); // not a button, still ends the group
  TButton* c1 = Widget<TButton>(panel, "{name='c1', type=2, on=true}");
  EXPECT_TRUE(a1->GetToggleState());
  EXPECT_TRUE(b1->GetToggleState());

  b2->SetToggleState(true);
  EXPECT_FALSE(b1->GetToggleState());
  EXPECT_TRUE(a1->GetToggleState());
  EXPECT_TRUE(c1->GetToggleState());

  a2->SetState(TButton::kStatePressed);
  a2->Press();
  EXPECT_TRUE(a2->GetToggleState());
  EXPECT_FALSE(a1->GetToggleState());
  EXPECT_TRUE(b2->GetToggleState());

  // A radio button with no mark at or before it switches nobody off.
  TWindow* loose = Add(screen, "loose", TRect());
  TButton* l1 = Widget<TButton>(loose, "{name='l1', type=2, on=true}");
  TButton* l2 = Widget<TButton>(loose, "{name='l2', type=2, on=true}");
  EXPECT_TRUE(l1->GetToggleState());
  EXPECT_TRUE(l2->GetToggleState());
}

TEST_F(WidgetTest, EnterAndEscapePressTheVisibleDefaultAndCancel)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 300));
  Probe* panel = Add(dialog, "panel", TRect(0, 0, 400, 300));
  TWindow* hiddenGroup = Add(panel, "group", TRect(0, 0, 100, 100));
  Widget<TButton>(panel, "{name='ok', type=1, default=true, sound='click.ogg'}");
  TButton* hidden = Widget<TButton>(hiddenGroup, "{name='hiddenok', default=true}");
  Widget<TButton>(panel, "{name='back', cancel=true}");
  hiddenGroup->SetFlags(hiddenGroup->GetFlags() & ~kWindowVisible);
  TButton* ok = static_cast<TButton*>(panel->FindChild("ok"));
  log.clear();

  Send(TPlatformEvent::kChar, 0, 0, 13);
  EXPECT_EQ(log, (std::vector<std::string>{"panel:msg:ok"})); // no click sound
  EXPECT_FALSE(ok->GetToggleState());                      // and no toggle
  log.clear();
  Send(TPlatformEvent::kChar, 0, 0, 27);
  EXPECT_EQ(log, (std::vector<std::string>{"panel:msg:back"}));

  // Without a visible default button Enter sends kDefaultAction to the focus window.
  ok->SetFlags(ok->GetFlags() & ~kWindowVisible);
  manager->SetFocus(panel);
  log.clear();
  Send(TPlatformEvent::kChar, 0, 0, 13);
  EXPECT_EQ(log, (std::vector<std::string>{"panel:char\r", "panel:msg:"}));
  (void)hidden;
}

TEST_F(WidgetTest, HotKeyPressesItsButtonWithSound)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 400, 300));
  Probe* panel = Add(dialog, "panel", TRect(0, 0, 400, 300));
  Widget<TButton>(panel, "{name='save', sound='click.ogg'}");
  dialog->RegisterHotKey("Ctrl-S", "save");
  log.clear();
  Send(TPlatformEvent::kKeyDown, 0, 0, 'S', TPlatformEvent::kControl);
  EXPECT_EQ(log, (std::vector<std::string>{"sound:click.ogg", "panel:msg:save"}));
}

TEST_F(WidgetTest, AnActionMayReplaceItselfOrRemoveItsButton)
{
  TWindow* panel = Add(screen, "panel", TRect(0, 0, 400, 300));
  TButton* b = Widget<TButton>(panel, "{name='b'}");
  int first = 0, second = 0;
  b->SetAction(std::make_unique<FnAction>([&](TButton* button) {
    ++first;
    button->SetAction(std::make_unique<FnAction>([&](TButton*) { ++second; }));
  }));
  EXPECT_FALSE(b->SendPressMessages());
  EXPECT_FALSE(b->SendPressMessages());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // Taken out of the tree by its own action: kButtonPress only with sendToParent.
  for (bool toParent : {false, true}) {
    TButton* gone = Widget<TButton>(panel, toParent ? "{name='g', sendToParent=true}" : "{name='g'}");
    gone->SetAction(std::make_unique<FnAction>([&](TButton* button) {
      panel->RemoveChild(button);
      manager->QueueDelete(button);
    }));
    const size_t before = manager->GetQueuedMessageCount();
    EXPECT_TRUE(gone->SendPressMessages());
    EXPECT_EQ(manager->GetQueuedMessageCount(), before + (toParent ? 1 : 0));
    manager->DeleteQueuedWindows();
  }
}

TEST_F(WidgetTest, GraphicsFillTheStateLayers)
{
  MakeTexture("up.png", 60, 30);
  MakeTexture("over.png", 60, 30);
  TButton* b = Widget<TButton>(screen, "{name='g', graphics={'up.png', '', 'over.png'}}");
  TWindow* image0 = b->FindChild("image0");
  ASSERT_NE(image0, nullptr);
  EXPECT_EQ(b->FindChild("image1"), nullptr);
  EXPECT_EQ(b->GetWidth(), 60);
  // Pressed shows the first image again.
  const auto& pressed = b->GetLayer(1);
  EXPECT_NE(std::find(pressed.begin(), pressed.end(), image0), pressed.end());
  b->SetState(TButton::kStatePressed);
  EXPECT_TRUE(image0->IsVisible());
  b->SetState(TButton::kStateRollover);
  EXPECT_FALSE(image0->IsVisible());
  EXPECT_TRUE(b->FindChild("image2")->IsVisible());
}

TEST_F(WidgetTest, LabelIsTheTextWindowNamedLabel)
{
  TButton* b = Widget<TButton>(screen, "{name='b', w=100, h=20}");
  EXPECT_EQ(b->GetLabel(), TString());
  Widget<TText>(b, "{name='label', label='Go', w=100, h=20}");
  EXPECT_STREQ(b->GetLabel().CStr(), "Go");
  b->SetLabel("Stop");
  EXPECT_STREQ(b->GetLabel().CStr(), "Stop");
}

} // namespace
} // namespace uitest
