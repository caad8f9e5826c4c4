// The window manager: input routing with bubbling and focus, mouse capture, messages, deferred deletion,
// the modal stack and its clocks, frames and their intervals, hot keys and window animation.
#include <algorithm>

#include "core/base/debuglog.h"
#include "core/base/ttask.h"
#include "core/ui/timage.h"
#include "core/ui/twindowanim.h"
#include "core/ui/twindowscript.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

bool Has(const std::vector<std::string>& log, const std::string& entry)
{
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// A message probe at the top of a layer that records what reaches the layer.
class ModalProbe : public TModalWindow {
 public:
  explicit ModalProbe(std::vector<std::string>* log) : log_(log) {}
  bool OnMessage(TMessage* m) override
  {
    log_->push_back(std::string("modal:msg:") + m->GetName().CStr());
    return TModalWindow::OnMessage(m);
  }

 private:
  std::vector<std::string>* log_;
};

// ----- input routing

TEST_F(UiTest, UnhandledClicksGoToTheWindowsUnderneathThenToTheParent)
{
  Probe* panel = Add(screen, "panel", TRect(100, 100, 400, 400));
  Probe* under = Add(panel, "under", TRect(0, 0, 200, 200));
  Probe* beside = Add(panel, "beside", TRect(250, 0, 300, 50));
  Probe* over = Add(panel, "over", TRect(50, 50, 150, 150));
  (void)beside;
  Send(TPlatformEvent::kLeftDown, 160, 170);
  EXPECT_EQ(log, (std::vector<std::string>{"over:down@10,20", "under:down@60,70", "panel:down@60,70"}));
  log.clear();
  under->handleMouse = true;
  Send(TPlatformEvent::kLeftDown, 160, 170);
  EXPECT_EQ(log, (std::vector<std::string>{"over:down@10,20", "under:down@60,70"}));
  (void)over;
}

TEST_F(UiTest, AUnhandledReleaseAndKeyPostPressAnyKeyOnce)
{
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 1024, 768));
  (void)dialog;
  struct Case {
    const char* overlay;
    int kind;
    int data;
    std::vector<std::string> names;
  } cases[] = {
      {"0", TPlatformEvent::kLeftUp, 0, {"mouse:up"}},
      {"1", TPlatformEvent::kLeftUp, 0, {"mouse:up"}},
      {"0", TPlatformEvent::kKeyDown, 'A', {"raw:A"}},
      {"1", TPlatformEvent::kKeyDown, 'A', {}},
  };
  for (const Case& c : cases) {
    SetConfig("overlaymouse", c.overlay);
    Probe* sink = Add(screen, "sink", TRect());
    // Gather what reaches the focus window (the dialog's focus child) instead of the script.
    std::vector<std::string> names;
    sink->onMessage = [&names](TMessage* m) {
      if (m->GetKind() == kPressAnyKey) names.push_back(m->GetName().CStr());
      return true;
    };
    static_cast<TModalWindow*>(manager->GetTopModal())->SetFocusChild(sink);
    manager->SetFocus(sink);
    if (c.kind == TPlatformEvent::kKeyDown) manager->SetFocus(nullptr);
    Send(c.kind, 10, 10, c.data);
    EXPECT_EQ(names, c.names) << c.overlay << " " << c.kind;
    screen->RemoveChild(sink);
    delete sink;
  }
}

TEST_F(UiTest, APressFocusesTheFirstAncestorThatTakesFocusEvenWhenHandled)
{
  class Focusable : public Probe {
   public:
    using Probe::Probe;
    Focusable(std::vector<std::string>* log, const char* name) : Probe(log, name) { AddFlagBits(kWindowTakesFocus); }
  };
  Focusable* edit = Add<Focusable>(screen, "edit", TRect(0, 0, 100, 100));
  Probe* part = Add(edit, "part", TRect(0, 0, 50, 50));
  part->handleMouse = true;
  Send(TPlatformEvent::kLeftDown, 10, 10);
  EXPECT_EQ(manager->GetFocus(), edit);
  // Keys go to the focus window and climb to the layer.
  log.clear();
  Send(TPlatformEvent::kKeyDown, 0, 0, 'Q');
  EXPECT_EQ(log, (std::vector<std::string>{"edit:key81", "edit:msg:raw:Q"})); // unhandled: posted by the screen
  // A click elsewhere on the screen focuses the screen (a layer takes focus itself).
  Send(TPlatformEvent::kLeftDown, 500, 500);
  EXPECT_EQ(manager->GetFocus(), screen);
}

// ----- mouse capture

TEST_F(UiTest, AListenerGetsTheReleaseOutsideItAndNothingElseDoes)
{
  Probe* button = Add(screen, "button", TRect(10, 10, 60, 60));
  Probe* other = Add(screen, "other", TRect(500, 500, 600, 600));
  manager->AddMouseListener(button);
  manager->AddMouseListener(button);
  EXPECT_EQ(manager->GetMouseListeners().size(), 1u);
  Send(TPlatformEvent::kLeftUp, 510, 520);
  EXPECT_EQ(log, (std::vector<std::string>{"button:leave", "button:up@500,510"}));
  log.clear();
  // One that lets go in its OnMouseLeave hears nothing more of that event.
  button->onMouseLeave = [this, button] { manager->RemoveMouseListener(button); };
  Send(TPlatformEvent::kLeftUp, 510, 520);
  EXPECT_EQ(log, (std::vector<std::string>{"button:leave"}));
  log.clear();
  Send(TPlatformEvent::kLeftDown, 510, 520);
  EXPECT_TRUE(Has(log, "other:down@10,20"));
  (void)other;
}

// One step off a hovered button onto another window: the button lets go, and the move also
// reaches the window now under the pointer, so its hover shows without a second move. A click
// that makes the listener let go still reaches nobody else.
TEST_F(UiTest, AMoveThatLeavesTheLastListenerReachesTheWindowUnderThePointer)
{
  Probe* button = Add(screen, "button", TRect(10, 10, 60, 60));
  Probe* other = Add(screen, "other", TRect(500, 500, 600, 600));
  button->onMouseLeave = [this, button] { manager->RemoveMouseListener(button); };
  manager->AddMouseListener(button);
  Send(TPlatformEvent::kMouseMove, 510, 520);
  EXPECT_EQ(log, (std::vector<std::string>{"button:leave", "other:move@10,20"}));
  log.clear();
  // A listener that keeps listening after it heard the pointer leave keeps the move to itself.
  button->onMouseLeave = nullptr;
  manager->AddMouseListener(button);
  Send(TPlatformEvent::kMouseMove, 510, 520);
  EXPECT_EQ(log, (std::vector<std::string>{"button:leave", "button:move@500,510"}));
  log.clear();
  button->onMouseLeave = [this, button] { manager->RemoveMouseListener(button); };
  Send(TPlatformEvent::kLeftDown, 510, 520);
  EXPECT_EQ(log, (std::vector<std::string>{"button:leave"}));
  (void)other;
}

TEST_F(UiTest, AListenerThatDiesIsReleasedAndTheWalkGoesOn)
{
  Probe* first = Add(screen, "first", TRect(0, 0, 100, 100));
  Probe* second = Add(screen, "second", TRect(0, 0, 100, 100));
  Probe* third = Add(screen, "third", TRect(0, 0, 100, 100));
  manager->AddMouseListener(third);
  manager->AddMouseListener(second);
  manager->AddMouseListener(first);  // front: first, second, third
  // The first listener's handler removes the second (the next in the walk) and queues itself.
  first->onMouseDown = [this, first, second] {
    manager->RemoveMouseListener(second);
    screen->RemoveChild(first);
    manager->QueueDelete(first);
  };
  Send(TPlatformEvent::kLeftDown, 5, 5);
  EXPECT_TRUE(Has(log, "first:down@5,5"));
  EXPECT_FALSE(Has(log, "second:down@5,5"));
  EXPECT_FALSE(Has(log, "third:down@5,5")); // the entry to go on from left the list: the walk ends
  EXPECT_FALSE(manager->IsMouseListener(first));
  EXPECT_FALSE(Has(log, "first:destroyed"));
  Send(TPlatformEvent::kActivation);
  EXPECT_TRUE(Has(log, "first:destroyed"));
  // A listener deleted some other way leaves the list as it goes.
  screen->RemoveChild(third);
  delete third;
  EXPECT_FALSE(manager->IsMouseListener(third));
  log.clear();
  Send(TPlatformEvent::kLeftDown, 5, 5);
  EXPECT_TRUE(Has(log, "second:down@5,5")); // no listeners are left: ordinary routing
}

TEST_F(UiTest, PushingAModalReleasesTheListeners)
{
  Probe* button = Add(screen, "button", TRect(0, 0, 10, 10));
  manager->AddMouseListener(button);
  Push("dialog");
  EXPECT_TRUE(Has(log, "button:leave"));
  EXPECT_TRUE(manager->GetMouseListeners().empty());
}

// ----- messages

TEST_F(UiTest, MessagesClimbToTheLayerThenItsFocusChild)
{
  auto layer = std::make_unique<ModalProbe>(&log);
  layer->SetName("dialog");
  ModalProbe* dialog = layer.get();
  manager->PushModal(std::move(layer));
  Probe* group = Add(dialog, "group", TRect());
  Probe* button = Add(group, "button", TRect());
  Probe* focus = Add(dialog, "focus", TRect());
  dialog->SetFocusChild(focus);
  focus->handleMessages = true;
  button->SendMessage(std::make_unique<TMessage>(kButtonPress, "ok"));
  EXPECT_EQ(log, (std::vector<std::string>{"focus:focus", "button:msg:ok", "group:msg:ok", "modal:msg:ok",
                                           "focus:msg:ok"}));
  // kCloseWindow from a nested button stops at its layer, which pops itself.
  log.clear();
  button->SendMessage(std::make_unique<TMessage>(kCloseWindow, dialog->GetIdString()));
  EXPECT_EQ(log, (std::vector<std::string>{"button:msg:" + std::string(dialog->GetIdString().CStr()),
                                           "group:msg:" + std::string(dialog->GetIdString().CStr()),
                                           "modal:msg:" + std::string(dialog->GetIdString().CStr()),
                                           "focus:popped", "button:popped", "group:popped"}));
  EXPECT_EQ(manager->GetTopModal(), screen);
  EXPECT_TRUE(Has(log, "modal:msg:" + std::string(dialog->GetIdString().CStr())));
  // A window outside every layer: the message is dropped after the climb.
  Probe loose(&log, "loose");
  log.clear();
  loose.SendMessage(std::make_unique<TMessage>(kGeneric, "x"));
  EXPECT_EQ(log, (std::vector<std::string>{"loose:msg:x"}));
}

TEST_F(UiTest, AWindowQueuedDuringItsHandlerLivesUntilTheNextEventAndItsMessagesRetarget)
{
  Probe* doomed = Add(screen, "doomed", TRect(0, 0, 50, 50));
  Probe* receiver = Add(screen, "receiver", TRect(100, 100, 150, 150));
  receiver->handleMessages = true;
  manager->SetFocus(receiver);
  doomed->onMouseDown = [this, doomed] {
    manager->PostMessage(std::make_unique<TMessage>(kGeneric, "late", doomed));
    screen->RemoveChild(doomed);
    manager->QueueDelete(doomed);
    EXPECT_FALSE(Has(log, "doomed:destroyed"));
  };
  manager->PostMessage(std::make_unique<TMessage>(kGeneric, "early", doomed));
  doomed->handleMouse = true;
  // The early message is queued before the handler runs and is not delivered until the
  // routing's delivery point, by which time the target is queued for deletion.
  Send(TPlatformEvent::kLeftDown, 10, 10);
  EXPECT_FALSE(Has(log, "doomed:msg:early"));
  EXPECT_TRUE(Has(log, "receiver:msg:early"));
  // Posted to the window before it was queued: the queueing retargets it to the focus window.
  EXPECT_FALSE(Has(log, "doomed:msg:late"));
  EXPECT_TRUE(Has(log, "receiver:msg:late"));
  EXPECT_FALSE(Has(log, "doomed:destroyed"));
  Send(TPlatformEvent::kActivation);
  EXPECT_TRUE(Has(log, "doomed:destroyed"));
}

TEST_F(UiTest, QuitNowEndsTheApplicationAfterTheMessagesBeforeIt)
{
  std::vector<int> quits;
  host.quit = [&quits](int code) { quits.push_back(code); };
  manager->SetHost(host);
  Probe* receiver = Add(screen, "receiver", TRect());
  receiver->handleMessages = true;
  receiver->onMessage = [&quits, this](TMessage*) {
    log.push_back("quits=" + std::to_string(quits.size()));
    return true;
  };
  manager->SetFocus(receiver);
  manager->PostMessage(std::make_unique<TMessage>(kGeneric, "a"));
  manager->PostMessage(std::make_unique<TMessage>(kQuitNow, ""));
  manager->DispatchMessages();
  EXPECT_TRUE(Has(log, "quits=0"));
  EXPECT_EQ(quits, std::vector<int>{0});
}

// ----- modal stack

TEST_F(UiTest, PushAndPopModalsWithTheirClocks)
{
  TModalWindow* a = Push("a");
  EXPECT_EQ(a->GetWidth(), 1024); // a layer of width 0 takes its parent's size
  EXPECT_EQ(a->GetParent(), screen);
  EXPECT_EQ(manager->GetFocus(), a);
  EXPECT_FALSE(a->GetClock().IsPaused());
  now += 100;
  TModalWindow* b = Push("b", TRect(10, 10, 20, 20));
  EXPECT_TRUE(a->GetClock().IsPaused());
  EXPECT_EQ(a->GetClock().GetTime(), 100u);
  Probe* child = Add(b, "child", TRect());
  Add(child, "grandchild", TRect());
  now += 5000;
  manager->PopModalsTo("nothing");  // pops nothing, still resumes the top
  EXPECT_EQ(manager->GetTopModal(), b);
  manager->PopModalsTo(a->GetIdString());
  EXPECT_EQ(manager->GetTopModal(), screen);
  EXPECT_EQ(log, (std::vector<std::string>{"grandchild:popped", "child:popped"}));
  EXPECT_EQ(manager->GetFocus(), screen);
  Send(TPlatformEvent::kActivation);
  EXPECT_TRUE(Has(log, "child:destroyed"));
  // Each layer posted its closing notice.
  int closed = 0;
  for (const auto& m : manager->GetQueuedMessages()) closed += m->GetKind() == kModalClosed;
  EXPECT_EQ(closed, 2);
}

TEST_F(UiTest, NothingPopsTheRootScreen)
{
  TDebugLogCapture capture;
  manager->PopModal();
  EXPECT_TRUE(capture.Contains("the root screen cannot be popped"));
  // Closing the root by name or id closes the layers above it and keeps it.
  for (const TString& text : {TString("_screen_"), screen->GetIdString()}) {
    Push("a");
    Push("b");
    manager->PostMessage(std::make_unique<TMessage>(kCloseWindow, text));
    manager->DispatchMessages();
    EXPECT_EQ(manager->GetModalStack().size(), 1u) << text.CStr();
    EXPECT_EQ(manager->GetTopModal(), screen);
    EXPECT_EQ(manager->GetRoot(), screen);
    EXPECT_EQ(manager->GetFocus(), screen);
  }
  EXPECT_TRUE(capture.Contains("the root screen cannot be closed"));
  // Events still reach it.
  Add(screen, "child", TRect(0, 0, 10, 10));
  Send(TPlatformEvent::kLeftDown, 5, 5);
  EXPECT_TRUE(Has(log, "child:down@5,5"));
}

TEST_F(UiTest, WindowsNestNoDeeperThanTheCap)
{
  TDebugLogCapture capture;
  // A chain hung from the screen down to the deepest allowed level.
  TWindow* deepest = screen;
  for (int depth = 1; depth <= TWindow::kMaxTreeDepth; ++depth) {
    auto* w = new TWindow();
    ASSERT_TRUE(deepest->AddChild(w, false)) << depth;
    deepest = w;
  }
  EXPECT_EQ(deepest->GetDepth(), TWindow::kMaxTreeDepth);
  auto* extra = new Probe(&log, "extra");
  EXPECT_FALSE(deepest->AddChild(extra, false));
  EXPECT_EQ(extra->GetParent(), nullptr);
  EXPECT_TRUE(capture.Contains("windows may nest at most 256 deep; 'extra' not added"));
  // A subtree counts with its own height: a two-level one fits only two levels above the end.
  auto* pair = new TWindow();
  ASSERT_TRUE(pair->AddChild(extra, false));
  EXPECT_FALSE(deepest->GetParent()->AddChild(pair, false));
  EXPECT_TRUE(deepest->GetParent()->GetParent()->AddChild(pair, false));
  EXPECT_EQ(screen->FindChild("extra"), extra);
}

TEST_F(UiTest, LayersStackNoDeeperThanTheCap)
{
  TDebugLogCapture capture;
  for (int depth = 1; depth <= TWindow::kMaxTreeDepth; ++depth) ASSERT_NE(Push("layer"), nullptr) << depth;
  TModalWindow* top = manager->GetTopModal();
  EXPECT_EQ(Push("one-too-many"), nullptr);
  EXPECT_TRUE(capture.Contains("layer 'one-too-many' cannot go above 'layer'; not pushed"));
  EXPECT_EQ(manager->GetTopModal(), top);
  EXPECT_EQ(manager->GetFocus(), top);
  EXPECT_EQ(manager->GetModalStack().size(), static_cast<size_t>(TWindow::kMaxTreeDepth) + 1);
}

TEST_F(UiTest, ClockPausesAndResumes)
{
  TClock clock;
  EXPECT_EQ(clock.Resume(), 0);
  EXPECT_EQ(clock.GetTime(), 0u);
  now += 1000;
  clock.Pause();
  now += 5000;
  EXPECT_EQ(clock.GetTime(), 1000u);
  EXPECT_EQ(clock.Resume(), 5000);
  now += 1;
  EXPECT_EQ(clock.GetTime(), 1001u);
}

// ----- frames

TEST_F(UiTest, FramesFollowTheIntervalsOnAFakeClock)
{
  bool active = true;
  host.isActive = [&active] { return active; };
  manager->SetHost(host);
  auto frames = [this] { return Rec().Calls("EndDraw").size(); };
  Send(TPlatformEvent::kTick);  // at 1000 ms: first frame
  EXPECT_EQ(frames(), 1u);
  EXPECT_FALSE(manager->IsRedrawNeeded());
  now = 1005;
  Send(TPlatformEvent::kTick);  // nothing changed
  EXPECT_EQ(frames(), 1u);
  manager->Invalidate();
  now = 1011;
  Send(TPlatformEvent::kTick);  // 11 ms after the frame: too soon
  EXPECT_EQ(frames(), 1u);
  now = 1012;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(frames(), 2u);
  active = false;
  manager->Invalidate();
  now += 100;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(frames(), 2u);
  now += 100;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(frames(), 3u);
  // While a movie plays nothing is drawn but messages still flow.
  manager->SetDrawingSuspended(true);
  manager->Invalidate();
  now += 1000;
  Probe* receiver = Add(screen, "r", TRect());
  receiver->handleMessages = true;
  manager->SetFocus(receiver);
  manager->PostMessage(std::make_unique<TMessage>(kGeneric, "m"));
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(frames(), 3u);
  EXPECT_TRUE(Has(log, "r:msg:m"));
  // A display that cannot present takes no frame.
  manager->SetDrawingSuspended(false);
  host.isPresentReady = [] { return false; };
  manager->SetHost(host);
  now += 1000;
  Send(TPlatformEvent::kRepaint);
  EXPECT_EQ(frames(), 3u);
}

// Frame figures over chosen spans take only the frames that ended inside them; frames a second from
// the time between each span's first and last frame, whatever margin the spans leave around them.
TEST_F(UiTest, FrameFiguresOverSpansCountOnlyTheFramesInsideThem)
{
  auto frameAt = [this](uint32_t at) {
    now = at;
    manager->Invalidate();
    Send(TPlatformEvent::kTick);
  };
  for (uint32_t at = 1000; at < 1200; at += 20) frameAt(at);  // 10 frames, 1000 to 1180
  for (uint32_t at = 5000; at < 5100; at += 20) frameAt(at);  // 5 frames, 5000 to 5080
  ASSERT_EQ(Rec().Calls("EndDraw").size(), 15u);
  const TWindowManager::TFrameStats both = manager->GetFrameStats({{1000, 1180}, {5000, 5100}});
  EXPECT_EQ(both.frames, 15);
  EXPECT_NEAR(both.perSecond, 50.0, 0.01) << "a frame every 20 ms";
  const TWindowManager::TFrameStats one = manager->GetFrameStats({{990, 1090}});
  EXPECT_EQ(one.frames, 5) << "1000 to 1080";
  EXPECT_NEAR(one.perSecond, 50.0, 0.01) << "the margins at either end do not count";
  EXPECT_NEAR(manager->GetFrameStats({{1170, 1250}}).perSecond, 1000.0 / 80.0, 0.01) << "one frame: over the span";
  EXPECT_EQ(manager->GetFrameStats(std::vector<TWindowManager::TFrameSpan>{}).frames, 0);
  EXPECT_EQ(manager->GetFrameStats({{2000, 3000}}).frames, 0);
  EXPECT_GE(one.medianMs, 0.0);
  EXPECT_LE(one.medianMs, one.p99Ms);
}

// Frames a second follow when the frames began, not how long each took: frames begun every 20 ms
// whose drawing takes 0 to 9 ms are 50 a second, though the last ended 9 ms later than its turn.
TEST_F(UiTest, FramesASecondFollowWhenTheFramesBegan)
{
  static constexpr uint32_t kTook[] = {0, 3, 7, 2, 0, 5, 1, 4, 0, 9};
  // Each frame's drawing takes the time of one entry; the task ends with the last, so that it does
  // not outlive the test.
  class Work : public TTask {
   public:
    explicit Work(uint32_t& now) : now_(now) {}
    bool Ready(int phase) override { return phase == 1; }
    bool Run() override
    {
      now_ += kTook[next_++];
      return next_ < std::size(kTook);
    }

   private:
    uint32_t& now_;
    size_t next_ = 0;
  };
  TPlatform::AddTask(std::make_unique<Work>(now));
  for (size_t i = 0; i < std::size(kTook); ++i) {
    now = 1000 + 20 * static_cast<uint32_t>(i);
    manager->Invalidate();
    Send(TPlatformEvent::kTick);
  }
  ASSERT_EQ(Rec().Calls("EndDraw").size(), std::size(kTook));
  const TWindowManager::TFrameStats spans = manager->GetFrameStats({{1000, 1200}});
  EXPECT_EQ(spans.frames, 10);
  EXPECT_NEAR(spans.perSecond, 50.0, 0.01);
  EXPECT_NEAR(manager->GetFrameStats(1000).perSecond, 50.0, 0.01);
}

// A task that pops the layer about to be drawn: no empty frame is presented.
TEST_F(UiTest, NoFrameIsPresentedWhenATaskPoppedTheTopModal)
{
  class Popper : public TTask {
   public:
    bool Ready(int phase) override { return phase == 1; }
    bool Run() override
    {
      GetWindowManager()->PopModal();
      return false;
    }
  };
  Push("dialog");
  TPlatform::AddTask(std::make_unique<Popper>());
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(Rec().Calls("BeginDraw").size(), 0u);
  EXPECT_TRUE(manager->IsRedrawNeeded());
  now += 12;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(Rec().Calls("EndDraw").size(), 1u);
}

TEST_F(UiTest, ACoveringLayerHidesTheLayersBelowIt)
{
  Add(screen, "on-screen", TRect(0, 0, 10, 10));
  TModalWindow* dialog = Push("dialog", TRect(0, 0, 1024, 768));
  auto* backdrop = new TImage();
  dialog->AddChild(backdrop, false);
  backdrop->SetSize(1024, 768);
  Rec().Clear();
  manager->Draw(0);
  // Only the dialog's tree: its viewport and its image's.
  EXPECT_EQ(Rec().Calls("Viewport").front(), "Viewport(0,0,1024,768)");
  EXPECT_EQ(Rec().Calls("Viewport").size(), 2u);
  EXPECT_EQ(Rec().Calls("FillRect").size(), 0u); // the screen, not the top, was not drawn
  backdrop->SetSize(1000, 768);
  Rec().Clear();
  manager->Draw(0);
  EXPECT_EQ(Rec().Calls("Viewport").size(), 4u); // screen, its child, dialog, image
  // The root screen clears only while it is the top.
  manager->PopModal();
  Rec().Clear();
  manager->Draw(0);  // the pop stopped drawing until the next frame
  EXPECT_TRUE(Rec().calls.empty());
  now += 1000;
  Send(TPlatformEvent::kRepaint);
  EXPECT_EQ(Rec().Calls("FillRect"), (std::vector<std::string>{"FillRect(0,0,1024,768)"}));
}

// ----- hot keys

TEST(HotKeyParse, Table)
{
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"Ctrl-Shift-s", "shift-ctrl-S"}, {"control-alt-q", "ctrl-alt-Q"}, {"@x", "@X"},
      {"a", "A"},                       {"@", "@"},                      {"", ""},
      {"alt-shift-ctrl-1", "shift-ctrl-alt-1"}, {"shift-", "shift--"},
  };
  for (const Case& c : cases) EXPECT_EQ(TModalWindow::ParseHotKey(c.text), TString(c.key)) << c.text;
}

class HotKeyTest : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    TModalWindow::GetButtonHooks(&savedPress_, &savedSendPress_, &savedFindDefault_);
    TModalWindow::SetButtonHooks(
        [](TWindow* w) {
          if (w->GetName() == TString("notabutton")) return false;
          gPressed.push_back(w->GetName().CStr());
          return true;
        },
        nullptr, nullptr);
    gPressed.clear();
    dialog = Push("dialog");
    Add(dialog, "save", TRect());
    Add(dialog, "pause", TRect());
    Add(dialog, "notabutton", TRect());
    input = Add(dialog, "input", TRect());
    manager->SetFocus(input);
  }
  void TearDown() override
  {
    TModalWindow::SetButtonHooks(savedPress_, savedSendPress_, savedFindDefault_);
    UiTest::TearDown();
  }
  TModalWindow::TButtonPress savedPress_ = nullptr;
  TModalWindow::TButtonSendPress savedSendPress_ = nullptr;
  TModalWindow::TFindDefault savedFindDefault_ = nullptr;
  static std::vector<std::string> gPressed;
  TModalWindow* dialog = nullptr;
  Probe* input = nullptr;
};
std::vector<std::string> HotKeyTest::gPressed;

TEST_F(HotKeyTest, KeysPressTheirButtonsAndSwallowTheirCharacter)
{
  dialog->RegisterHotKey("Ctrl-S", "save");
  Send(TPlatformEvent::kKeyDown, 0, 0, 'S', TPlatformEvent::kControl | TPlatformEvent::kShift);
  EXPECT_TRUE(gPressed.empty());
  Send(TPlatformEvent::kKeyDown, 0, 0, 'S', TPlatformEvent::kControl);
  EXPECT_EQ(gPressed, std::vector<std::string>{"save"});
  log.clear();
  Send(TPlatformEvent::kChar, 0, 0, 19);
  EXPECT_TRUE(log.empty()); // swallowed
  Send(TPlatformEvent::kChar, 0, 0, 'x');
  EXPECT_EQ(log, std::vector<std::string>{"input:charx"});
  // Any modifiers with "@".
  dialog->RegisterHotKey("@p", "pause");
  Send(TPlatformEvent::kKeyDown, 0, 0, 'P', TPlatformEvent::kAlt | TPlatformEvent::kShift);
  EXPECT_EQ(gPressed.back(), "pause");
  dialog->RegisterHotKey("@p", "");
  gPressed.clear();
  Send(TPlatformEvent::kKeyDown, 0, 0, 'P');
  EXPECT_TRUE(gPressed.empty());
}

TEST_F(HotKeyTest, AKeyWithoutCharacterDoesNotEatTheNextTypedOne)
{
  dialog->RegisterHotKey("f", "save");
  Send(TPlatformEvent::kKeyDown, 0, 0, 'F');  // fires; its character never comes (say, a focus change)
  Send(TPlatformEvent::kKeyDown, 0, 0, 'G');
  log.clear();
  Send(TPlatformEvent::kChar, 0, 0, 'g');
  EXPECT_EQ(log, std::vector<std::string>{"input:charg"});
}

TEST_F(HotKeyTest, AMissingButtonIsLoggedAndStillHandled)
{
  TDebugLogCapture capture;
  dialog->RegisterHotKey("m", "missing");
  dialog->RegisterHotKey("n", "notabutton");
  Send(TPlatformEvent::kKeyDown, 0, 0, 'M');
  Send(TPlatformEvent::kChar, 0, 0, 'm');
  Send(TPlatformEvent::kKeyDown, 0, 0, 'N');
  Send(TPlatformEvent::kChar, 0, 0, 'n');
  EXPECT_TRUE(gPressed.empty());
  EXPECT_TRUE(capture.Contains("ERROR: Hot key button not found. Button:'missing'"));
  EXPECT_TRUE(capture.Contains("ERROR: Hot key button not found. Button:'notabutton'"));
  // Handled: the layer posts no "press any key" for it, and the key's character is swallowed.
  EXPECT_FALSE(Has(log, "input:msg:raw:M"));
  EXPECT_FALSE(Has(log, "input:msg:raw:N"));
  EXPECT_FALSE(Has(log, "input:charm"));
  EXPECT_FALSE(Has(log, "input:charn"));
  // The same key without a registration does reach the layer's fallback.
  Send(TPlatformEvent::kKeyDown, 0, 0, 'Q');
  EXPECT_TRUE(Has(log, "input:msg:raw:Q"));
  // Key codes beyond a byte and special keys are harmless.
  Send(TPlatformEvent::kKeyDown, 0, 0, 0x12345);
  Send(TPlatformEvent::kKeyDown, 0, 0, -1000);
  Send(TPlatformEvent::kKeyDown, 0, 0, 0);
  EXPECT_TRUE(gPressed.empty());
}

// ----- window animation

TEST_F(UiTest, AnimationRunsOnTheLayersClockAndStandsStillWhileCovered)
{
  TModalWindow* dialog = Push("dialog");
  Probe* spinner = Add(dialog, "spinner", TRect());
  spinner->SetAnimationTimer(16, true, true, false);
  ASSERT_NE(spinner->GetAnimation(), nullptr);
  for (int i = 0; i < 10; ++i) {
    now += 16;
    Send(TPlatformEvent::kTick);
  }
  EXPECT_EQ(spinner->animations, 10);
  Push("cover");
  for (int i = 0; i < 10; ++i) {
    now += 16;
    Send(TPlatformEvent::kTick);
  }
  EXPECT_EQ(spinner->animations, 10);
  manager->PopModalsTo("cover");
  now += 16;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(spinner->animations, 11);
  // A window that dies leaves its task without a window; it ends quietly.
  dialog->RemoveChild(spinner);
  delete spinner;
  now += 16;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(dialog->GetTaskList()->GetCount(), 0u);
  // Outside every layer there is no animation.
  Probe loose(&log, "loose");
  EXPECT_EQ(loose.GetAnimation(), nullptr);
}

TEST_F(UiTest, TheNextDueTimeIsTheSoonestTimerOrRedrawOfTheTopLayer)
{
  const uint32_t never = TTask::kNeverDue;
  Send(TPlatformEvent::kTick);  // the first frame is drawn: nothing is due
  EXPECT_EQ(manager->NextDueIn(), never);
  TModalWindow* dialog = Push("dialog");
  Probe* caret = Add(dialog, "caret", TRect());
  now += TWindowManager::kActiveInterval;
  Send(TPlatformEvent::kTick);  // the push's redraw
  caret->SetAnimationTimer(500, true, true, false);
  EXPECT_EQ(manager->NextDueIn(), 500u);
  now += 493;
  EXPECT_EQ(manager->NextDueIn(), 7u);
  now += 7;
  EXPECT_EQ(manager->NextDueIn(), 0u);
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(caret->animations, 1);
  EXPECT_EQ(manager->NextDueIn(), 500u);
  // A redraw mark is due once the frame interval has passed since the last frame.
  manager->Invalidate();
  Send(TPlatformEvent::kTick);
  const uint32_t frame = manager->GetLastFrameTime();
  ASSERT_EQ(frame, now);
  now = frame + 5;
  manager->Invalidate();
  EXPECT_EQ(manager->NextDueIn(), TWindowManager::kActiveInterval - 5);
  now = frame + TWindowManager::kActiveInterval;
  EXPECT_EQ(manager->NextDueIn(), 0u);
  // A display that cannot take the frame is asked again soon, or when it says it can take one.
  host.isPresentReady = [] { return false; };
  manager->SetHost(host);
  EXPECT_EQ(manager->NextDueIn(), TWindowManager::kPresentPoll);
  uint32_t readyIn = 7;
  host.presentReadyIn = [&readyIn] { return readyIn; };
  manager->SetHost(host);
  EXPECT_EQ(manager->NextDueIn(), 7u);
  readyIn = 0;  // ready by now after all: the next tick
  EXPECT_EQ(manager->NextDueIn(), 1u);
  readyIn = TPlatform::kPresentUnknown;
  EXPECT_EQ(manager->NextDueIn(), TWindowManager::kPresentPoll);
  // The frame interval still holds when the display is ready sooner.
  readyIn = 3;
  now = frame + 2;
  EXPECT_EQ(manager->NextDueIn(), TWindowManager::kActiveInterval - 2);
  now = frame + TWindowManager::kActiveInterval;
  host.presentReadyIn = nullptr;
  host.isPresentReady = nullptr;
  manager->SetHost(host);
  Send(TPlatformEvent::kTick);
  EXPECT_FALSE(manager->IsRedrawNeeded());
  // A message waiting is due at the next tick.
  manager->PostMessage(std::make_unique<TMessage>(kGeneric, "m"));
  EXPECT_EQ(manager->NextDueIn(), 0u);
  Send(TPlatformEvent::kTick);
  // A layer on top hides the caret's timer; a paused clock's timer is never due; a stopped timer neither.
  Push("cover");
  now += TWindowManager::kActiveInterval;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(manager->NextDueIn(), never);
  manager->PopModalsTo("cover");
  now += TWindowManager::kActiveInterval;
  Send(TPlatformEvent::kTick);
  // The caret's clock stood still under the cover: of the 36 ms since its run, the 12 ms before
  // the cover and the 12 ms after it count.
  EXPECT_EQ(manager->NextDueIn(), 500u - 2 * TWindowManager::kActiveInterval);
  dialog->GetClock().Pause();
  EXPECT_EQ(manager->NextDueIn(), never);
  dialog->GetClock().Resume();
  caret->StopAnimation();
  now += 1000;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(manager->NextDueIn(), never);
}

TEST_F(UiTest, TasksDueBeforeTheNextFrameWaitForItsTick)
{
  TModalWindow* dialog = Push("dialog");
  Probe* caret = Add(dialog, "caret", TRect());
  Send(TPlatformEvent::kTick);
  const uint32_t frame = manager->GetLastFrameTime();
  ASSERT_EQ(frame, now);
  // Due 3 ms after a frame, a step is seen in the next frame: it is due with that frame, as is the
  // frame's own gather for the other task lists; one due after the next frame keeps its time.
  caret->SetAnimationTimer(3, true, true, false);
  EXPECT_EQ(manager->NextDueIn(), TWindowManager::kActiveInterval);
  EXPECT_EQ(manager->FrameGatherIn(), TWindowManager::kActiveInterval);
  uint32_t readyIn = 15;
  host.isPresentReady = [] { return false; };
  host.presentReadyIn = [&readyIn] { return readyIn; };
  manager->SetHost(host);
  EXPECT_EQ(manager->NextDueIn(), 15u);
  caret->SetAnimationTimer(20, true, true, false);
  EXPECT_EQ(manager->NextDueIn(), 20u);
  // That frame's tick runs it before drawing, the frame shows its step.
  caret->SetAnimationTimer(3, true, true, false);
  host.presentReadyIn = nullptr;
  host.isPresentReady = nullptr;
  manager->SetHost(host);
  manager->Invalidate();
  EXPECT_EQ(manager->NextDueIn(), TWindowManager::kActiveInterval);
  now += TWindowManager::kActiveInterval;
  Send(TPlatformEvent::kTick);
  EXPECT_EQ(caret->animations, 1);
  EXPECT_EQ(manager->GetLastFrameTime(), now);
  // Due already, it is not held; a frame farther off than the gather (behind other windows) holds none.
  now += 2;
  caret->SetAnimationTimer(0, false, true, false);
  EXPECT_EQ(manager->NextDueIn(), 0u);
  caret->SetAnimationTimer(3, true, true, false);
  bool active = false;
  host.isActive = [&active] { return active; };
  manager->SetHost(host);
  EXPECT_EQ(manager->NextDueIn(), 3u);
  EXPECT_EQ(manager->FrameGatherIn(), 0u);
}

// ----- the window script's ownership

TEST_F(UiTest, TheManagerOwnsTheScriptAndTheTaskListOnlyRefersToIt)
{
  const size_t before = TPlatform::GetTaskList().GetCount();
  manager->AttachScript(std::make_unique<TWindowScript>());
  EXPECT_EQ(TPlatform::GetTaskList().GetCount(), before + 1);
  EXPECT_EQ(manager->GetWindowScript()->GetBuildWindow(), screen);
  EXPECT_EQ(manager->ExchangeScriptFlag(1), 0);
  EXPECT_EQ(manager->ExchangeScriptFlag(0), 1);
  TPlatform::GetTaskList().Run(0);
  manager.reset();  // the script goes with its manager, its task-list entry too
  EXPECT_EQ(TPlatform::GetTaskList().GetCount(), before);
}

TEST_F(UiTest, WindowTypesCreateByName)
{
  auto w = manager->CreateWindowOfType("Bitmap");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->IsKindOf(&TImage::ClassId));
  EXPECT_STREQ(w->GetClassName(), "TImage");
  EXPECT_TRUE(manager->CreateWindowOfType("Window"));
  EXPECT_FALSE(manager->CreateWindowOfType("Nothing"));
  TScreen s;
  EXPECT_TRUE(s.IsKindOf(&TModalWindow::ClassId));
  EXPECT_TRUE(s.IsKindOf(&TWindow::ClassId));
  EXPECT_FALSE(s.IsKindOf(&TImage::ClassId));
}

} // namespace
} // namespace uitest
