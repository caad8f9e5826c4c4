// The test event script: its reader's refusals, the events it plays and when, the letterbox
// mapping of its coordinates and its waits that end on a condition or run out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/testeventscript.h"

namespace {

using plat::TestEventScript;
using plat::WindowEvent;

// Drives a TestEventScript on a hand-moved clock and compares the events it plays, with their
// times, against written-out lists. Rig wraps a scripted event source in the script and answers
// the script's questions about log, windows, program state and frame size from plain fields that a
// test changes between runs. A test loads a script, calls Run to let time pass and collect events,
// and may change a field and run again. The hooks hold the Rig's address, so it must stay where it
// was built.
struct Rig {
  uint32_t now = 5000;
  plat::ScriptedEventSource* inner = nullptr;
  std::vector<std::string> shots;
  bool logHas = false;
  bool menuShown = false;
  std::string taskState = "1";
  int frameWidth = 0, frameHeight = 0;  // unset: the frame is the game's area
  std::unique_ptr<TestEventScript> script;

  Rig() {
    auto source = std::make_unique<plat::ScriptedEventSource>();
    source->windowWidth = 1024;
    source->windowHeight = 768;
    // The pointer is taken before the source is moved into the script, which owns it from then on.
    // It stays good as long as the script lives and lets tests push real events or resize the
    // window.
    inner = source.get();
    TestEventScript::Hooks hooks;
    hooks.now = [this] { return now; };
    hooks.screenshot = [this](const std::string& path) {
      shots.push_back(path);
      return true;
    };
    // Both conditions matter: a script that waits for any other text runs into its time limit even
    // while logHas is set.
    hooks.logContains = [this](const std::string& text) { return logHas && text == "menu shown"; };
    // The outputs are written only when the window is shown. The rectangle is in frame coordinates
    // and its centre is 150,200, the point the click tests expect.
    hooks.windowShown = [this](const std::string& name, int* l, int* t, int* r, int* b) {
      if (!menuShown || name != "menu") return false;
      *l = 100, *t = 100, *r = 200, *b = 300;
      return true;
    };
    // One question has an answer, and any other gets an empty string.
    hooks.state = [this](const std::string& what) { return what == "task:Find" ? taskState : std::string(); };
    // Returning false tells the script that no frame size is known; setting frameWidth alone
    // switches that over.
    hooks.frameSize = [this](int* w, int* h) {
      *w = frameWidth, *h = frameHeight;
      return frameWidth > 0;
    };
    script = std::make_unique<TestEventScript>(std::move(source), hooks);
  }
  // Every event played within the next ms, polled every 10 ms, as "<time> <what>".
  std::vector<std::string> Run(uint32_t ms) {
    std::vector<std::string> out;
    // Both ends are polled and the clock moves on after each poll, so Run(20) polls at 0, 10 and
    // 20 and leaves the clock at 30. The next Run starts there, which is why times in later lists
    // carry on from earlier runs.
    for (uint32_t t = 0; t <= ms; t += 10, now += 10) {
      WindowEvent e;
      while (script->Poll(&e)) out.push_back(std::to_string(now - 5000) + " " + Describe(e));
    }
    return out;
  }
  // Button releases are written without their position, and an 'x' behind a key code marks an
  // extended key.
  static std::string Describe(const WindowEvent& e) {
    switch (e.type) {
      case WindowEvent::kMouseMove: return "move " + std::to_string(e.x) + "," + std::to_string(e.y);
      case WindowEvent::kButtonDown: return "down" + std::to_string(e.button) + " " + std::to_string(e.x) + "," + std::to_string(e.y);
      case WindowEvent::kButtonUp: return "up" + std::to_string(e.button);
      case WindowEvent::kKeyDown: return "keydown " + std::to_string(e.key) + (e.extended ? "x" : "");
      case WindowEvent::kKeyUp: return "keyup " + std::to_string(e.key);
      case WindowEvent::kText: return std::string("text ") + e.text;
      case WindowEvent::kClose: return "close";
      default: return "other";
    }
  }
};

TEST(TestEventScript, RefusesBadLinesNamingFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"wait\n", "s.txt:1: wait takes a time in milliseconds"},
      {"# fine\n\nwait -5\n", "s.txt:3: wait takes a time in milliseconds"},
      {"click 10\n", "s.txt:1: click takes two game coordinates"},
      {"move 1 2 3\n", "s.txt:1: move takes two game coordinates"},
      {"click 10 abc\n", "s.txt:1: click takes two game coordinates"},
      {"key hyper\n", "s.txt:1: unknown key name 'hyper'"},
      {"shot ../escape\n", "s.txt:1: a shot's name is one word without folders"},
      {"copy /etc/passwd sub/name\n", "s.txt:1: copy takes a file and a name without folders"},
      {"waitfile /tmp/x\n", "s.txt:1: waitfile takes what to wait for and a time in milliseconds"},
      {"jump 1 2\n", "s.txt:1: unknown command 'jump'"},
      {"type\n", "s.txt:1: type needs the text to type"},
      {"expect task:Find 2\n", "s.txt:1: expect takes what to ask, the answer and a time in milliseconds"},
      {"realpointer on\n", "s.txt:1: realpointer takes nothing"},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::string error;
    EXPECT_FALSE(rig.script->Load(c.text, "s.txt", &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(rig.Run(100).empty()) << "a refused script plays nothing: " << c.text;
  }
}

TEST(TestEventScript, PlaysClicksKeysAndTextInOrderAtTheirTimes) {
  Rig rig;
  std::string error;
  // One line ends in a carriage return and newline, which must read like the others.
  ASSERT_TRUE(rig.script->Load("wait 100\nclick 10 20\r\ntype Ab 1\nkey escape\nkey left\nrclick 5 6\nquit\n", "s", &error))
      << error;
  const std::vector<std::string> events = rig.Run(1000);
  // A click is a move, the press 40 ms later and the release 80 ms after that: 100, 140, 220. A
  // typed character holds its key for 20 ms and waits 20 more, so characters start at 220, 260,
  // 300 and 340. The key command has no such pause behind it: escape is released at 400 and left
  // is pressed at 400. Letters send the capital's key code whatever their case, 66 for b, and the
  // text event carries the case.
  const std::vector<std::string> expected = {
      "100 move 10,20",  "140 down1 10,20", "220 up1",      "220 keydown 65", "220 text A",
      "240 keyup 65",    "260 keydown 66",  "260 text b",   "280 keyup 66",   "300 keydown 32",
      "300 text  ",      "320 keyup 32",    "340 keydown 49", "340 text 1",   "360 keyup 49",
      "380 keydown 27",  "400 keyup 27",    "400 keydown 37x", "420 keyup 37", "420 move 5,6",
      "460 down3 5,6",   "540 up3",         "540 close",
  };
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(rig.script->Finished());
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(rig.script->GetMouse(&x, &y, &w, &h));
  EXPECT_EQ(x, 5) << "the pointer is where the script put it, not the window's";
  EXPECT_EQ(y, 6);
}

TEST(TestEventScript, ASweepMovesThePointerAlongItsLineEveryTenMillisecondsThenGoesOn) {
  Rig rig;
  ASSERT_TRUE(rig.script->Load("sweep 0 0 100 50 50\nsweep 100 50 100 44 5\nmove 7 7\n", "s", nullptr));
  const std::vector<std::string> events = rig.Run(200);
  // Five steps of 10 ms divide the line into parts of 20,10. The second sweep starts at 50, where
  // the first ends, so 100,50 is played twice. It ends at 55, which the poll at 60 is the first to
  // see, and the last move follows in that same poll.
  const std::vector<std::string> expected = {
      "0 move 0,0",   "10 move 20,10",  "20 move 40,20",  "30 move 60,30", "40 move 80,40",
      "50 move 100,50", "50 move 100,50", "60 move 100,44", "60 move 7,7",
  };
  EXPECT_EQ(events, expected) << "a sweep shorter than a step is its two ends; the next command waits for the sweep";
  std::string error;
  // A sweep that takes no time is refused, although one shorter than a step is accepted.
  EXPECT_FALSE(rig.script->Load("sweep 0 0 10 10 0\n", "s", &error));
  EXPECT_EQ(error, "s:1: sweep takes two points in game coordinates and a time in milliseconds");
}

TEST(TestEventScript, TheRealPointersMovesReachTheProgramOnlyOnceAskedFor) {
  Rig rig;
  ASSERT_TRUE(rig.script->Load("move 5 6\nwait 50\nrealpointer\nwait 100\nmove 9 9\n", "s", nullptr));
  WindowEvent real;
  real.type = WindowEvent::kMouseMove;
  real.x = 30;
  real.y = 40;
  // Both real events are waiting before the first poll, so they compete with the script's own move
  // at time 0.
  rig.inner->Push(real);
  WindowEvent click = real;
  click.type = WindowEvent::kButtonDown;
  click.button = 1;
  rig.inner->Push(click);
  EXPECT_EQ(rig.Run(20), (std::vector<std::string>{"0 move 5,6", "0 down1 30,40"}))
      << "before, a real move is dropped and a real click passes";
  int x = 0, y = 0, w = 0, h = 0;
  // Brings the clock from 30 to 80, past the realpointer command due at 50. The script's position
  // must still hold, since the real move to 30,40 was dropped and not kept for later.
  rig.Run(40);
  ASSERT_TRUE(rig.script->GetMouse(&x, &y, &w, &h));
  EXPECT_EQ(x, 5);
  real.x = 70;
  real.y = 80;
  rig.inner->Push(real);
  // Allowing real moves does not disturb the script's timing: its next wait runs from 50 to 150,
  // and this move at 80 falls in between.
  EXPECT_EQ(rig.Run(20), (std::vector<std::string>{"80 move 70,80"}));
  ASSERT_TRUE(rig.script->GetMouse(&x, &y, &w, &h));
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 80);
  EXPECT_EQ(rig.Run(200), (std::vector<std::string>{"150 move 9,9"})) << "the script's own moves still play";
}

TEST(TestEventScript, GameCoordinatesLandInTheLetterboxedFrame) {
  Rig rig;
  // Twice the frame's width and 1.5 times its height: scale 1.5, bars of 256 pixels left and right.
  rig.inner->windowWidth = 2048;
  rig.inner->windowHeight = 1152;
  ASSERT_TRUE(rig.script->Load("click 100 200\n", "s", nullptr));
  const std::vector<std::string> events = rig.Run(300);
  ASSERT_FALSE(events.empty());
  // 100 * 1.5 + 256 is 406, and 200 * 1.5 is 300 with no bar above.
  EXPECT_EQ(events[0], "0 move 406,300");
  int fx = 0, fy = 0;
  // The way back must undo the script's mapping, (406 - 256) / 1.5 = 100, or the game would see
  // the click at another place than the script named.
  plat::MapWindowToFrame(406, 300, 2048, 1152, 1024, 768, &fx, &fy);
  EXPECT_EQ(fx, 100);
  EXPECT_EQ(fy, 200);
}

TEST(TestEventScript, AWideFrameCentresTheGameAreaAndWindowsClickWhereShown) {
  // A 1280x768 frame (side bars of 128) letterboxed into a 1280x800 window: bars of 16 above and below.
  Rig rig;
  rig.frameWidth = 1280;
  rig.frameHeight = 768;
  rig.inner->windowWidth = 1280;
  rig.inner->windowHeight = 800;
  rig.menuShown = true;  // at 100,100-200,300 in the frame
  ASSERT_TRUE(rig.script->Load("click 100 200\nclickwindow menu 1000\n", "s", nullptr));
  const std::vector<std::string> events = rig.Run(600);
  ASSERT_GE(events.size(), 4u);
  // The scale is 1, so only offsets add up: 100 + 128 for the side bar and 200 + 16 for the bar
  // above.
  EXPECT_EQ(events[0], "0 move 228,216") << "script coordinates are in the game's area, centred in the frame";
  // The first click takes up events 0 to 2, so this is the move of the second. The window's
  // rectangle is already in the frame, so the 128 is not added: its centre 150,200 becomes
  // 150,216. The time is cut off as it does not matter here.
  EXPECT_EQ(events[3].substr(events[3].find(' ')), " move 150,216") << "a window is clicked at its centre in the frame";
}

TEST(TestEventScript, WaitsHoldTheScriptUntilMetOrOutOfTime) {
  Rig rig;
  // The process id keeps test runs at the same time out of each other's folder. A folder left by
  // an earlier process with that id is removed, or its later.dat would end the first wait at once.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("testeventscript_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  const std::string file = (folder / "later.dat").string();
  ASSERT_TRUE(rig.script->Load("waitfile " + file + " 10000\nclick 1 1\nwaitlog menu shown 300\nshot after\n"
                               "waitlog menu shown 5000\ncopy " + (folder / "lat*.dat").string() + " later.copy\n",
                               "s", nullptr));
  rig.script->SetShotFolder(folder.string());
  EXPECT_TRUE(rig.Run(500).empty()) << "nothing is played while the file is missing";
  // The stream is a temporary, so the file is written and closed by the end of this statement. The
  // test never makes the folder itself; it has to exist by now through the script.
  std::ofstream(file) << "x";
  // Polls run from 510 to 540. The move comes at 510, but the press is due 40 ms later at 550 and
  // falls outside.
  EXPECT_EQ(rig.Run(30).size(), 1u) << "the click's move follows as soon as the file is there";
  // The click ends at 630, so the log wait gives up at 930, well before this run ends at 1550. The
  // second log wait has 5000 ms and is still open then.
  rig.Run(1000);  // the log wait runs out after 300 ms; the shot follows it
  ASSERT_EQ(rig.shots.size(), 1u);
  EXPECT_EQ(rig.shots[0], (folder / "after.png").string());
  EXPECT_FALSE(std::filesystem::exists(folder / "later.copy")) << "still waiting for the log";
  rig.logHas = true;
  rig.Run(50);
  EXPECT_TRUE(rig.script->Finished());
  EXPECT_TRUE(std::filesystem::exists(folder / "later.copy"));
  std::ifstream steps(folder / "steps.txt");
  std::vector<std::string> lines;
  // Cutting at " after " drops the time a wait took. The line "shot after" has no space behind the
  // word and stays whole.
  for (std::string l; std::getline(steps, l);) lines.push_back(l.substr(0, l.find(" after ")));
  const std::vector<std::string> expected = {"start s", "met s:1 " + file, "timeout s:3 menu shown", "shot after",
                                             "met s:5 menu shown", "copy later.copy", "end s"};
  EXPECT_EQ(lines, expected);
  std::filesystem::remove_all(folder);
}

TEST(TestEventScript, ClicksAWindowWhenItShowsAndDropsTheRestWhenOneNeverDoes) {
  Rig rig;
  ASSERT_TRUE(rig.script->Load("clickwindowif message 100\nclickwindow menu 1000\nwaitwindow gone 100\nclick 1 1\n", "s", nullptr));
  EXPECT_TRUE(rig.Run(200).empty());
  // The first wait gave up at 100 and the script has since been waiting for the menu. The clock
  // stands at 210, so the click can only start after that.
  rig.menuShown = true;
  const std::vector<std::string> events = rig.Run(400);
  // The release at 340 starts the wait for "gone", and 100 ms later the script closes the game.
  // The click on 1,1 behind it is never played.
  const std::vector<std::string> expected = {"220 move 150,200", "260 down1 150,200", "340 up1", "440 close"};
  EXPECT_EQ(events, expected) << "the window's middle is clicked; a screen that never comes closes the game";
  EXPECT_TRUE(rig.script->Finished());
  ASSERT_GE(rig.script->Steps().size(), 2u);
  // The entry is the last but one because the script adds a closing step even when it gives up.
  EXPECT_EQ(rig.script->Steps()[rig.script->Steps().size() - 2], "abandoned s:3");
  EXPECT_EQ(rig.script->Steps()[1].substr(0, 24), "timeout s:1 message afte") << "a window that may not come is let go";
}

TEST(TestEventScript, ExpectWaitsForTheProgramsAnswerAndDropsTheRestWhenItNeverComes) {
  Rig rig;
  ASSERT_TRUE(rig.script->Load("expect task:Find 2 1000\nclick 1 1\nexpect task:Find 3 100\nclick 2 2\n", "s", nullptr));
  EXPECT_TRUE(rig.Run(300).empty()) << "nothing is played while the answer is another";
  rig.taskState = "2";
  // The clock goes from 310 to 710, enough for the click's 120 ms and the second expect's 100 ms.
  // The click on 2,2 must not show up, so the close is the last event.
  const std::vector<std::string> events = rig.Run(400);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().substr(events.front().find(' ')), " move 1,1");
  EXPECT_EQ(events.back().substr(events.back().find(' ')), " close") << "the answer never came: the game is closed";
  EXPECT_TRUE(rig.script->Finished());
  const std::vector<std::string>& steps = rig.script->Steps();
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps[1].substr(0, 22), "met s:1 task:Find=2 af");
  // The step is searched for parts instead of compared whole, because it also holds the time
  // taken. It names the answer last seen, so the log shows why the wait failed.
  EXPECT_NE(steps[2].find("timeout s:3 task:Find=3"), std::string::npos);
  EXPECT_NE(steps[2].find("(the answer was '2')"), std::string::npos) << steps[2];
}

}  // namespace
