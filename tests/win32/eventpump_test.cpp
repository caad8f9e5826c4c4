// The event pump: window events in, platform events out (as a table), the notices the window reports
// through later calls, the 400 ms click filter and hover timing on a fake clock, idle ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/eventsource.h"
#include "win32/platform/teventpump.h"

namespace {

using plat::WindowEvent;
namespace vk = plat::vk;

// Stands between the pump and the rest of the program. Tests set the plain fields to choose the
// answers the pump gets, and read the counters to see which calls it made. Time moves only when
// Sleep is called or a test adds to the clock, so every timing check is exact. The hosts further
// down derive from this one and override the tick interval and due times it leaves at the base
// class's defaults.
class FakePumpHost : public TEventPumpHost {
 public:
  uint32_t now = 10000;
  // Two different values, so that swapped coordinates would show in the expected events.
  TPoint cursor{12, 34};
  bool hosted = false, fullScreen = false, movie = false, movieInput = false, deviceReady = true;
  int idles = 0, statistics = 0, restores = 0, closedMovies = 0, moves = 0, leaves = 0;
  std::vector<std::string> states;

  uint32_t GetTimer() override { return now; }
  // Moves the clock instead of waiting, so a pause costs the test no real time.
  void Sleep(uint32_t ms) override { now += ms; }
  TPoint GetCursorPosition() override { return cursor; }
  bool IsHosted() override { return hosted; }
  // Joins key and value into one string, as in "loadbroadcast0", which lets a test compare order
  // and values in one go.
  void SetGameStateInt(const char* key, int value) override { states.push_back(key + std::to_string(value)); }
  bool IsDeviceReady() override { return deviceReady; }
  void RestoreDisplay() override { ++restores; }
  bool IsDisplayFullScreen() override { return fullScreen; }
  // Flips the state and returns the new one; that is the 1 in the table's alt enter row.
  bool ToggleFullScreen() override { return fullScreen = !fullScreen; }
  void ToggleStatistics() override { ++statistics; }
  bool IsMoviePlaying() override { return movie; }
  bool IsMovieInputBlocked() override { return movieInput; }
  bool HasWindowManager() override { return true; }
  void CloseMovie() override { ++closedMovies; }
  void OnMouseMoved(int, int) override { ++moves; }
  void OnMouseLeft() override { ++leaves; }
  void RunIdle() override { ++idles; }
};

// Modifiers here are the window event's bits, while the expected results use the platform event's.
// The pump has to translate them, and to turn the extended flag into a modifier bit.
WindowEvent Key(WindowEvent::Type type, int key, int modifiers = 0, bool extended = false) {
  WindowEvent w;
  w.type = type;
  w.key = key;
  w.modifiers = modifiers;
  w.extended = extended;
  return w;
}
WindowEvent Button(WindowEvent::Type type, int button, int modifiers = 0) {
  WindowEvent w;
  w.type = type;
  w.button = button;
  w.modifiers = modifiers;
  return w;
}
WindowEvent Wheel(int amount) {
  WindowEvent w;
  w.type = WindowEvent::kWheel;
  w.wheel = amount;
  return w;
}
WindowEvent Text(const char* utf8) {
  WindowEvent w;
  w.type = WindowEvent::kText;
  // Cuts a string that is too long for the event's fixed buffer and still ends it with a zero.
  std::snprintf(w.text, sizeof w.text, "%s", utf8);
  return w;
}
WindowEvent Of(WindowEvent::Type type) {
  WindowEvent w;
  w.type = type;
  return w;
}

class EventPumpTest : public ::testing::Test {
 protected:
  // The pump takes the source and the host, so both are declared before it below: members are
  // built in the order of declaration and destroyed in reverse.
  EventPumpTest() : pump(source, host) {
    // The first call's start-up notices are out of the way.
    Next();
  }
  TPlatformEvent Next() {
    TPlatformEvent e;
    e.kind = -1;
    e.data = e.x = e.y = e.modifiers = -1;  // every field is filled
    pump.GetEvent(&e);
    return e;
  }
  // What the pump makes of one window event and of the calls after it, up to the next idle tick.
  std::vector<TPlatformEvent> Feed(const WindowEvent& w) {
    source.Push(w);
    std::vector<TPlatformEvent> out;
    // The limit keeps a pump that never ticks from hanging the test. The closing tick is left out
    // of the result.
    for (int i = 0; i < 8; ++i) {
      const TPlatformEvent e = Next();
      if (e.kind == TPlatformEvent::kTick) break;
      out.push_back(e);
    }
    return out;
  }

  plat::ScriptedEventSource source;
  FakePumpHost host;
  TEventPump pump;
};

// The call under test was made by the fixture's constructor. The clock went from 10000 to 10500,
// so the pause is 500 ms, and the idle work has run once.
TEST_F(EventPumpTest, FirstCallSendsTheStartupStatesAroundAPause) {
  EXPECT_EQ(host.states, (std::vector<std::string>{"loadbroadcast0", "sessionready0"}));
  EXPECT_EQ(host.now, 10500u);
  EXPECT_EQ(host.idles, 1);
}

TEST_F(EventPumpTest, WindowEventsBecomePlatformEvents) {
  using E = TPlatformEvent;
  // Each inner list is the result of one GetEvent call. Notices and text first give kNothing, and
  // their real events come from later calls. The typed text is 'a' and a two-byte UTF-8 character,
  // C3 A9, so three calls return kNothing, 'a' and 0xE9.
  struct Case {
    const char* name;
    WindowEvent in;
    std::vector<std::vector<int>> out;  // kind, data, x, y, modifiers
  } cases[] = {
      {"up", Key(WindowEvent::kKeyDown, vk::kUp, 0, true), {{E::kKeyDown, -128, 0, 0, E::kExtended}}},
      {"down", Key(WindowEvent::kKeyDown, vk::kDown, 0, true), {{E::kKeyDown, -127, 0, 0, E::kExtended}}},
      {"left", Key(WindowEvent::kKeyDown, vk::kLeft, 0, true), {{E::kKeyDown, -126, 0, 0, E::kExtended}}},
      {"right", Key(WindowEvent::kKeyDown, vk::kRight, 0, true), {{E::kKeyDown, -125, 0, 0, E::kExtended}}},
      {"delete", Key(WindowEvent::kKeyDown, vk::kDelete, 0, true), {{E::kKeyDown, -1, 0, 0, E::kExtended}}},
      {"keypad 5", Key(WindowEvent::kKeyDown, vk::kNumpad0 + 5), {{E::kKeyDown, '5', 0, 0, 0}}},
      {"oem 3", Key(WindowEvent::kKeyDown, vk::kOem3), {{E::kKeyDown, 0x60, 0, 0, 0}}},
      {"letter with shift and control", Key(WindowEvent::kKeyDown, 'A', WindowEvent::kShift | WindowEvent::kControl),
       {{E::kKeyDown, 'A', 0, 0, E::kShift | E::kControl}}},
      {"insert alone", Key(WindowEvent::kKeyDown, vk::kInsert, 0, true), {{E::kNothing, 0, 0, 0, 0}}},
      {"shift insert", Key(WindowEvent::kKeyDown, vk::kInsert, WindowEvent::kShift, true),
       {{E::kKeyDown, -124, 0, 0, E::kShift | E::kExtended}}},
      {"key up", Key(WindowEvent::kKeyUp, vk::kNext, 0, true), {{E::kKeyUp, -122, 0, 0, E::kExtended}}},
      {"enter makes its character", Key(WindowEvent::kKeyDown, vk::kReturn),
       {{E::kKeyDown, 13, 0, 0, 0}, {E::kChar, 13, 0, 0, 0}}},
      {"escape makes its character", Key(WindowEvent::kKeyDown, vk::kEscape),
       {{E::kKeyDown, 27, 0, 0, 0}, {E::kChar, 27, 0, 0, 0}}},
      {"backspace makes its character", Key(WindowEvent::kKeyDown, vk::kBack),
       {{E::kKeyDown, 8, 0, 0, 0}, {E::kChar, 8, 0, 0, 0}}},
      {"tab makes its character", Key(WindowEvent::kKeyDown, vk::kTab),
       {{E::kKeyDown, 9, 0, 0, 0}, {E::kChar, 9, 0, 0, 0}}},
      {"alt with a letter", Key(WindowEvent::kKeyDown, 'X', WindowEvent::kAlt | WindowEvent::kShift),
       {{E::kKeyDown, 'X', 0, 0, E::kAlt | E::kShift}}},
      {"alt f1", Key(WindowEvent::kKeyDown, vk::kF1, WindowEvent::kAlt), {{E::kNothing, 0, 0, 0, 0}}},
      {"alt enter", Key(WindowEvent::kKeyDown, vk::kReturn, WindowEvent::kAlt), {{E::kFullScreenToggled, 1, 0, 0, 0}}},
      {"typed text", Text("a\xC3\xA9"), {{E::kNothing, 0, 0, 0, 0}, {E::kChar, 'a', 0, 0, 0}, {E::kChar, 0xE9, 0, 0, 0}}},
      {"left down", Button(WindowEvent::kButtonDown, WindowEvent::kLeft, WindowEvent::kControl),
       {{E::kLeftDown, 0, 12, 34, E::kControl}}},
      {"left up", Button(WindowEvent::kButtonUp, WindowEvent::kLeft), {{E::kLeftUp, 0, 12, 34, 0}}},
      {"right down", Button(WindowEvent::kButtonDown, WindowEvent::kRight, WindowEvent::kShift),
       {{E::kOtherButton, E::kRightDown, 12, 34, E::kShift}}},
      {"right up", Button(WindowEvent::kButtonUp, WindowEvent::kRight), {{E::kOtherButton, E::kRightUp, 12, 34, 0}}},
      {"middle down", Button(WindowEvent::kButtonDown, WindowEvent::kMiddle),
       {{E::kOtherButton, E::kMiddleDown, 12, 34, 0}}},
      {"middle up", Button(WindowEvent::kButtonUp, WindowEvent::kMiddle), {{E::kOtherButton, E::kMiddleUp, 12, 34, 0}}},
      {"first extra", Button(WindowEvent::kButtonDown, WindowEvent::kExtra1),
       {{E::kOtherButton, E::kExtra1Down, 12, 34, 0}}},
      {"second extra", Button(WindowEvent::kButtonDown, WindowEvent::kExtra2),
       {{E::kOtherButton, E::kExtra2Down, 12, 34, 0}}},
      {"extra up", Button(WindowEvent::kButtonUp, WindowEvent::kExtra1), {{E::kNothing, 0, 0, 0, 0}}},
      {"wheel forward", Wheel(1), {{E::kOtherButton, E::kWheelForward, 12, 34, 0}}},
      {"wheel towards the user", Wheel(-2), {{E::kOtherButton, E::kWheelBack, 12, 34, 0}}},
      {"minimised", Of(WindowEvent::kMinimised), {{E::kNothing, 0, 0, 0, 0}, {E::kActivation, 0, 0, 0, 0}}},
      {"close box", Of(WindowEvent::kClose), {{E::kNothing, 0, 0, 0, 0}, {E::kCloseRequested, 0, 0, 0, 0}}},
      {"exposed", Of(WindowEvent::kExposed), {{E::kNothing, 0, 0, 0, 0}, {E::kRepaint, 0, 0, 0, 0}}},
      {"pointer left", Of(WindowEvent::kMouseLeave), {{E::kNothing, 0, 0, 0, 0}, {E::kMouseLeave, 0, 12, 34, 0}}},
      {"focus lost", Of(WindowEvent::kFocusLost),
       {{E::kNothing, 0, 0, 0, 0}, {E::kActivation, 0, 0, 0, 0}, {E::kActivation, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePumpHost fresh;
    // Puts flags and counters back to their defaults; without it the full-screen state left by the
    // alt enter row would stay for the rows after it.
    host = fresh;
    // A pump remembers activation, hover and pending notices, so each row gets its own. The call
    // below takes the start-up notices out of the way.
    TEventPump local(source, host);
    TPlatformEvent first;
    local.GetEvent(&first);
    source.Push(c.in);
    std::vector<std::vector<int>> got;
    // Reads up to the tick, which also empties the shared source for the next row.
    for (int i = 0; i < 8; ++i) {
      TPlatformEvent e;
      // Starting from -1 shows up a field the pump forgot to fill, because that value would reach
      // the comparison.
      e.kind = e.data = e.x = e.y = e.modifiers = -1;
      local.GetEvent(&e);
      if (e.kind == TPlatformEvent::kTick) break;
      got.push_back({e.kind, e.data, e.x, e.y, e.modifiers});
    }
    EXPECT_EQ(got, c.out);
  }
}

TEST_F(EventPumpTest, MinimiseAndRestoreReportVisibility) {
  Feed(Of(WindowEvent::kMinimised));
  const std::vector<TPlatformEvent> restored = Feed(Of(WindowEvent::kRestored));
  // The first event is the kNothing of the window event itself; the visibility notice follows it.
  // The size check also guards the index below.
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[1].kind, TPlatformEvent::kActivation);
  EXPECT_EQ(restored[1].data, 1);
}

TEST_F(EventPumpTest, AltEnterWhenHostedDoesNothing) {
  host.hosted = true;
  const auto out = Feed(Key(WindowEvent::kKeyDown, vk::kReturn, WindowEvent::kAlt));
  ASSERT_EQ(out.size(), 1u);
  // The key is still swallowed: the game sees neither the toggle nor an enter key.
  EXPECT_EQ(out[0].kind, TPlatformEvent::kNothing);
  EXPECT_FALSE(host.fullScreen);
}

TEST_F(EventPumpTest, AltF1SwitchesTheStatistics) {
  Feed(Key(WindowEvent::kKeyDown, vk::kF1, WindowEvent::kAlt));
  EXPECT_EQ(host.statistics, 1);
}

TEST_F(EventPumpTest, WideWindowsGetCodePoints) {
  pump.SetWideMode(true);
  // One character of four UTF-8 bytes, beyond 16 bits. It must arrive as a single code point, not
  // as two surrogate halves.
  const auto out = Feed(Text("\xF0\x9F\x98\x80"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].kind, TPlatformEvent::kUnicodeChar);
  EXPECT_EQ(out[1].data, 0x1F600);
}

// The filter starts at the regained focus. The press at 0 ms and the release at 50 ms are
// swallowed, and the pair at 500 ms comes through.
TEST_F(EventPumpTest, ClicksRightAfterActivationDoNotReachTheGame) {
  Feed(Of(WindowEvent::kFocusLost));
  Feed(Of(WindowEvent::kFocusGained));  // the activating click's notice
  // Indexing the result is sound because a swallowed button still returns a kNothing event.
  EXPECT_EQ(Feed(Button(WindowEvent::kButtonDown, WindowEvent::kLeft))[0].kind, TPlatformEvent::kNothing);
  host.now += 50;
  EXPECT_EQ(Feed(Button(WindowEvent::kButtonUp, WindowEvent::kLeft))[0].kind, TPlatformEvent::kNothing);
  host.now += 450;
  EXPECT_EQ(Feed(Button(WindowEvent::kButtonDown, WindowEvent::kLeft))[0].kind, TPlatformEvent::kLeftDown);
  EXPECT_EQ(Feed(Button(WindowEvent::kButtonUp, WindowEvent::kLeft))[0].kind, TPlatformEvent::kLeftUp);
}

TEST_F(EventPumpTest, WheelTurnsRightAfterActivationAreFilteredToo) {
  Feed(Of(WindowEvent::kFocusLost));
  Feed(Of(WindowEvent::kFocusGained));
  // Checks the edge of the filter: 399 ms after activation is still inside it, 400 ms is outside.
  host.now += 399;
  EXPECT_EQ(Feed(Wheel(1))[0].kind, TPlatformEvent::kNothing);
  host.now += 1;
  EXPECT_EQ(Feed(Wheel(1))[0].kind, TPlatformEvent::kOtherButton);
}

// A press, a release and a wheel turn stand for the three ways a button event can come in; no
// focus change is involved, so the click filter plays no part.
TEST_F(EventPumpTest, MovieInputBlockSwallowsEveryButton) {
  host.movieInput = true;
  for (const WindowEvent& w : {Button(WindowEvent::kButtonDown, WindowEvent::kLeft),
                               Button(WindowEvent::kButtonUp, WindowEvent::kRight), Wheel(-1)})
    EXPECT_EQ(Feed(w)[0].kind, TPlatformEvent::kNothing);
}

TEST_F(EventPumpTest, ARestingPointerHoversEveryHoverTime) {
  WindowEvent move = Of(WindowEvent::kMouseMove);
  EXPECT_EQ(Feed(move)[0].kind, TPlatformEvent::kMouseMove);
  EXPECT_EQ(host.moves, 1);
  // One millisecond short of the hover time, which must still give a plain tick.
  host.now += TEventPump::kHoverTime - 1;
  EXPECT_EQ(Next().kind, TPlatformEvent::kTick);
  host.now += 1;
  const TPlatformEvent hover = Next();
  EXPECT_EQ(hover.kind, TPlatformEvent::kMouseHover);
  EXPECT_EQ(hover.x, 12);
  // A hover starts the count again, so the next one needs another full hover time and does not
  // repeat on each call.
  EXPECT_EQ(Next().kind, TPlatformEvent::kTick);
  host.now += TEventPump::kHoverTime;
  EXPECT_EQ(Next().kind, TPlatformEvent::kMouseHover);
  // Leaving the window ends the tracking.
  Feed(Of(WindowEvent::kMouseLeave));
  // Far more than one hover time, so tracking that was still on would surely report here.
  host.now += 5 * TEventPump::kHoverTime;
  EXPECT_EQ(Next().kind, TPlatformEvent::kTick);
  EXPECT_EQ(host.leaves, 1);
}

TEST_F(EventPumpTest, IdleCallsTickAfterRunningTheIdleWork) {
  const int before = host.idles;
  for (int i = 0; i < 3; ++i) {
    const TPlatformEvent e = Next();
    EXPECT_EQ(e.kind, TPlatformEvent::kTick);
    // The OR is zero only if all four fields are zero. Next() fills them with -1 beforehand, so
    // the pump must have cleared them.
    EXPECT_EQ(e.data | e.x | e.y | e.modifiers, 0);
  }
  EXPECT_EQ(host.idles, before + 3);
  // Each idle call waits on the source at least once, so an idle pump does not spin.
  EXPECT_GE(source.waited, 3u);
}

// A host whose frames are 16 ms apart, and a source whose waits pass that host's time; an event
// may be set to arrive part-way into the next wait.
class FrameHost : public FakePumpHost {
 public:
  uint32_t GetTickInterval() override { return 16; }
};
class TimedSource : public plat::ScriptedEventSource {
 public:
  explicit TimedSource(FakePumpHost& host) : host_(host) {}
  void Wait(uint32_t ms) override {
    // Records the length asked for, not the time that passed: a 16 ms wait ended after 4 ms is
    // still listed as 16.
    waits.push_back(ms);
    if (arriveAfter) {
      host_.now += *arriveAfter;
      Push(arrival);
      // Cleared so that only one wait is cut short; later waits run their full length again.
      arriveAfter.reset();
      return;
    }
    host_.now += ms;
  }
  std::vector<uint32_t> waits;
  std::optional<uint32_t> arriveAfter;
  WindowEvent arrival;

 private:
  // A reference to the test's host, which must be declared before the source so that it outlives
  // it.
  FakePumpHost& host_;
};

TEST(EventPumpTicks, IdleTicksComeOneFrameApartAndAnEventEndsTheWait) {
  FrameHost host;
  TimedSource source(host);
  TEventPump pump(source, host);
  TPlatformEvent e;
  pump.GetEvent(&e);  // the start-up call ticks at once
  ASSERT_EQ(e.kind, TPlatformEvent::kTick);
  const uint32_t first = host.now;
  host.now += 5;  // the game took 5 ms over its frame
  pump.GetEvent(&e);
  EXPECT_EQ(e.kind, TPlatformEvent::kTick);
  // The frame used 5 of its 16 ms, so the pump waits the other 11 and the tick falls 16 ms after
  // the one before.
  EXPECT_EQ(host.now, first + 16);
  EXPECT_EQ(source.waits, (std::vector<uint32_t>{11}));
  // A frame that took longer than its interval: the next tick comes without a wait.
  host.now += 40;
  pump.GetEvent(&e);
  EXPECT_EQ(e.kind, TPlatformEvent::kTick);
  // After 40 ms the interval is long over, so no wait is added to the list.
  EXPECT_EQ(source.waits.size(), 1u);
  // A key pressed 4 ms into the wait comes at once; the tick keeps its time.
  const uint32_t tick = host.now;
  source.arriveAfter = 4;
  source.arrival = Key(WindowEvent::kKeyDown, 'A');
  pump.GetEvent(&e);
  EXPECT_EQ(e.kind, TPlatformEvent::kKeyDown);
  EXPECT_EQ(host.now, tick + 4);
  pump.GetEvent(&e);
  EXPECT_EQ(e.kind, TPlatformEvent::kTick);
  // The key took 4 ms of the interval and did not start a new one: the second wait is 12 ms and
  // the tick still comes at 16.
  EXPECT_EQ(host.now, tick + 16);
  EXPECT_EQ(source.waits, (std::vector<uint32_t>{11, 16, 12}));
  // The start-up call and the three later ticks ran the idle work; the call that returned the key
  // did not.
  EXPECT_EQ(host.idles, 4);
}

// The wait is the larger of two times: what is left of the interval since the last tick, and the
// time until work is due, capped at the longest wait. Due now, 1 ms after a tick with a 4 ms
// interval, gives 3. The cap applies to the due time only, so a window behind others still waits
// its full 200 ms.
TEST(EventPumpTicks, TheWaitRunsUntilTheNextWorkIsDue) {
  constexpr uint32_t kFront = 4, kBehind = 200, kNone = TEventPump::kNothingDue;
  struct Case {
    const char* name;
    uint32_t interval, since, due, wait;
  } cases[] = {
      {"nothing due: until an event, at most the longest wait", kFront, 0, kNone, TEventPump::kLongestWait},
      {"a timer due in 7 ms", kFront, 0, 7, 7},
      {"a timer due in 7 ms, the last tick long ago", kFront, 500, 7, 7},
      {"a timer past the longest wait", kFront, 0, 5000, TEventPump::kLongestWait},
      {"due now (a redraw mark), the last tick 4 ms ago", kFront, 4, 0, 0},
      {"due now, the last tick long ago", kFront, 300, 0, 0},
      {"due now right after a tick: no faster than the front tick", kFront, 1, 0, 3},
      {"behind other windows: the slow tick", kBehind, 0, 0, kBehind},
      {"behind, part of the slow tick gone", kBehind, 150, 0, 50},
  };
  for (const Case& c : cases) EXPECT_EQ(TEventPump::TickWait(c.interval, c.since, c.due), c.wait) << c.name;
}

// A host whose work is due at times it is told, on a clock the source's waits advance.
class DueHost : public FakePumpHost {
 public:
  // Much shorter than the due times used below, so the waits are set by the due work and not by
  // the frame interval.
  uint32_t GetTickInterval() override { return 4; }
  uint32_t GetNextDueIn() override {
    // The marker is not a time, so it must be returned before the subtraction below.
    if (nextDue == TEventPump::kNothingDue) return nextDue;
    // The signed view of the difference holds when the 32-bit clock wraps, and turns a missed time
    // into 0. With work due at 10250 and the clock at 10253 the difference is -3; unsigned it
    // would be a wait of many days.
    return static_cast<int32_t>(nextDue - now) <= 0 ? 0 : nextDue - now;
  }
  void RunIdle() override {
    FakePumpHost::RunIdle();
    tickTimes.push_back(now);
    // A repeating timer: due again one period after its time.
    if (period && static_cast<int32_t>(now - nextDue) >= 0) nextDue += period;
  }
  // Counted so that the test can match it against the pump's own number of waits.
  void BeforeWait() override { ++beforeWaits; }
  uint32_t nextDue = TEventPump::kNothingDue;
  uint32_t period = 0;
  int beforeWaits = 0;
  std::vector<uint32_t> tickTimes;
};

TEST(EventPumpTicks, AStandingScreenWakesRarelyAndATimerIsMetOnTime) {
  DueHost host;
  TimedSource source(host);
  TEventPump pump(source, host);
  TPlatformEvent e;
  pump.GetEvent(&e);  // the start-up tick
  // Ten seconds of a screen with nothing due: a wake-up every longest wait, not one every 4 ms.
  const uint32_t start = host.now;
  while (host.now - start < 10000) pump.GetEvent(&e);
  EXPECT_EQ(e.kind, TPlatformEvent::kTick);
  // The start-up call ticks without waiting, so only the waits of the ten seconds are counted.
  EXPECT_EQ(pump.GetWaitCount(), 10000 / TEventPump::kLongestWait);
  EXPECT_EQ(host.beforeWaits, static_cast<int>(pump.GetWaitCount()));
  // A caret blinking every 250 ms: its own four wake-ups a second and the longest wait's between
  // them (100, 200, 250, 350, 450, 500...), each blink ticked at its time.
  host.tickTimes.clear();
  host.period = 250;
  host.nextDue = host.now + 250;
  const uint32_t blinkStart = host.now;
  while (host.now - blinkStart < 10000) pump.GetEvent(&e);
  // Every 500 ms holds six ticks, at 100, 200, 250, 350, 450 and 500, and ten seconds hold twenty
  // such spans.
  EXPECT_EQ(host.tickTimes.size(), 120u);
  for (uint32_t t = blinkStart + 250; t <= blinkStart + 10000; t += 250)
    EXPECT_NE(std::find(host.tickTimes.begin(), host.tickTimes.end(), t), host.tickTimes.end()) << t;
  // A 16 ms animation: one tick per step, each on its step's time, none between.
  host.tickTimes.clear();
  host.period = 16;
  host.nextDue = host.now + 16;
  const uint32_t animStart = host.now;
  while (host.now - animStart < 1600) pump.GetEvent(&e);
  // 1600 ms in steps of 16 make 100 ticks. An extra tick between steps would change the count, and
  // the check also stops the loop below from comparing a list that has slipped.
  ASSERT_EQ(host.tickTimes.size(), 100u);
  for (size_t i = 0; i < host.tickTimes.size(); ++i) EXPECT_EQ(host.tickTimes[i], animStart + 16 * (i + 1));
}

// The host has nothing due here, so the pump must count its own hover as due work. If it did not,
// waits of the longest length could run past the hover time.
TEST(EventPumpTicks, ARestingPointersHoverIsDueAtTheHoverTime) {
  DueHost host;
  TimedSource source(host);
  TEventPump pump(source, host);
  TPlatformEvent e;
  pump.GetEvent(&e);
  source.Push(Of(WindowEvent::kMouseMove));
  pump.GetEvent(&e);
  ASSERT_EQ(e.kind, TPlatformEvent::kMouseMove);
  const uint32_t moved = host.now;
  // Ticks on the way to the hover are allowed and skipped. The 1000 ms limit ends the loop if no
  // hover ever comes.
  do pump.GetEvent(&e);
  while (e.kind == TPlatformEvent::kTick && host.now - moved < 1000);
  EXPECT_EQ(e.kind, TPlatformEvent::kMouseHover);
  EXPECT_EQ(host.now, moved + TEventPump::kHoverTime);
  // One wait for each full longest wait inside the hover time, and one for what is left over.
  EXPECT_LE(source.waits.size(), TEventPump::kHoverTime / TEventPump::kLongestWait + 1);
}

TEST_F(EventPumpTest, QuitComesAfterWaitingEventsAndAClosedDisplayRestores) {
  // Posted before the click is pushed, yet the click comes out first: a quit is reported only once
  // the source is empty. It then stays, so each later call returns it again.
  pump.PostQuit();
  source.Push(Button(WindowEvent::kButtonDown, WindowEvent::kLeft));
  EXPECT_EQ(Next().kind, TPlatformEvent::kLeftDown);
  EXPECT_EQ(Next().kind, TPlatformEvent::kQuit);
  EXPECT_EQ(Next().kind, TPlatformEvent::kQuit);
  host.deviceReady = false;
  // The quit also goes before a lost display, so the program can end while its device is gone.
  EXPECT_EQ(Next().kind, TPlatformEvent::kQuit);
}

TEST_F(EventPumpTest, ALostDisplayIsRestoredInsideThePump) {
  host.deviceReady = false;
  EXPECT_EQ(Next().kind, TPlatformEvent::kNothing);
  EXPECT_EQ(host.restores, 1);
  host.deviceReady = true;
  // Set by hand, because the fake host's RestoreDisplay only counts its calls and never makes a
  // new display.
  pump.SetDisplayResetPending();
  EXPECT_EQ(Next().kind, TPlatformEvent::kDisplayRecreated);
}

TEST_F(EventPumpTest, CloseRequestClosesTheMovieFirst) {
  // Called directly and not through a window event, so no kNothing comes before the request.
  pump.OnCloseRequest();
  EXPECT_EQ(Next().kind, TPlatformEvent::kCloseRequested);
  // The host reports no movie playing here, so the pump asks it to close one without checking
  // first.
  EXPECT_EQ(host.closedMovies, 1);
}

TEST(Letterbox, WindowPixelsMapToFramePixels) {
  int x = 0, y = 0;
  // The window and the frame are the same size, so the point must come back unchanged.
  plat::MapWindowToFrame(100, 50, 800, 600, 800, 600, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  // 800 x 600 shown in 1920 x 1080: scale 1.8, bars of 240 pixels left and right.
  plat::MapWindowToFrame(240, 0, 1920, 1080, 800, 600, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Take off the 240 pixel bar, then divide by the scale: 900 / 1.8 is 500 and 540 / 1.8 is 300.
  plat::MapWindowToFrame(240 + 900, 540, 1920, 1080, 800, 600, &x, &y);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 300);
  plat::MapWindowToFrame(10, 540, 1920, 1080, 800, 600, &x, &y);
  // Pixel 10 lies in the left bar, 230 pixels before the picture. The result stays negative
  // instead of being clamped to 0, so a point on the bar is not taken for the frame's edge.
  EXPECT_LT(x, 0);
}

}  // namespace
