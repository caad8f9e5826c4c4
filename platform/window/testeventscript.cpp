// The test event script: its reader, its player over the real window's events, and the switch
// that puts it in front of SDL's events.
#include "platform/window/testeventscript.h"

#include <glob.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {
namespace {

// Gaps that make a click look like a hand's: the press a frame after the move, the release after it.
constexpr uint32_t kPressDelay = 40, kReleaseDelay = 80;
// A sweep's moves come this often, as a hand's mouse reports them.
constexpr uint32_t kSweepStep = 10;
// A wait-until is checked at most this often, so that a wait never sleeps past its answer for long.
constexpr uint32_t kPollSlice = 20;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool Number(const std::string& word, long low, long high, long* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// The virtual key of a key name; 0 for a name we do not know.
int32_t KeyOfName(std::string name, bool* extended) {
  *extended = false;
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (name.size() >= 2 && name[0] == 'f') {
    long n = 0;
    if (Number(name.substr(1), 1, 12, &n)) return vk::kF1 + int32_t(n - 1);
  }
  struct Named {
    const char* name;
    int32_t key;
    bool extended;
  };
  static const Named kNames[] = {
      {"escape", vk::kEscape, false}, {"return", vk::kReturn, false}, {"enter", vk::kReturn, false},
      {"back", vk::kBack, false},     {"backspace", vk::kBack, false}, {"tab", vk::kTab, false},
      {"space", vk::kSpace, false},   {"delete", vk::kDelete, true},   {"left", vk::kLeft, true},
      {"right", vk::kRight, true},    {"up", vk::kUp, true},           {"down", vk::kDown, true},
      {"home", vk::kHome, true},      {"end", vk::kEnd, true},
  };
  for (const Named& n : kNames)
    if (name == n.name) {
      *extended = n.extended;
      return n.key;
    }
  return 0;
}

// A name written into the shot folder: no folders, no way out of it.
bool SafeName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != "..";
}

}  // namespace

TestEventScript::TestEventScript(std::unique_ptr<EventSource> inner, Hooks hooks)
    : inner_(std::move(inner)), hooks_(std::move(hooks)) {}

TestEventScript::~TestEventScript() = default;

bool TestEventScript::Load(const std::string& text, const std::string& fileName, std::string* error) {
  fileName_ = fileName;
  std::vector<Command> commands;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = fileName + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::vector<std::string> w = Words(line);
    const std::string& verb = w[0];
    // Everything after the verb, as written.
    const size_t verbEnd = line.find_first_of(" \t", first);
    const size_t restStart = verbEnd == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", verbEnd);
    const std::string rest = restStart == std::string::npos ? std::string() : line.substr(restStart);
    Command c;
    c.line = number;
    long a = 0, b = 0;
    if (verb == "wait") {
      if (w.size() != 2 || !Number(w[1], 0, 3600000, &a)) return fail("wait takes a time in milliseconds");
      c.kind = Command::kWait;
      c.ms = uint32_t(a);
    } else if (verb == "move" || verb == "click" || verb == "rclick") {
      if (w.size() != 3 || !Number(w[1], -4096, 4096, &a) || !Number(w[2], -4096, 4096, &b))
        return fail(verb + " takes two game coordinates");
      c.kind = verb == "move" ? Command::kMove : verb == "click" ? Command::kClick : Command::kRightClick;
      c.x = int(a);
      c.y = int(b);
    } else if (verb == "sweep") {
      long x2 = 0, y2 = 0, ms = 0;
      if (w.size() != 6 || !Number(w[1], -4096, 4096, &a) || !Number(w[2], -4096, 4096, &b) ||
          !Number(w[3], -4096, 4096, &x2) || !Number(w[4], -4096, 4096, &y2) || !Number(w[5], 1, 3600000, &ms))
        return fail("sweep takes two points in game coordinates and a time in milliseconds");
      c.kind = Command::kSweep;
      c.x = int(a);
      c.y = int(b);
      c.toX = int(x2);
      c.toY = int(y2);
      c.ms = uint32_t(ms);
    } else if (verb == "key") {
      if (w.size() != 2 || !(c.key = KeyOfName(w[1], &c.extended))) return fail("unknown key name '" + (w.size() > 1 ? w[1] : "") + "'");
      c.kind = Command::kKey;
    } else if (verb == "type") {
      if (rest.empty()) return fail("type needs the text to type");
      c.kind = Command::kType;
      c.text = rest;
    } else if (verb == "shot" || verb == "note") {
      if (w.size() < 2) return fail(verb + " needs a name");
      if (verb == "shot" && (w.size() != 2 || !SafeName(w[1]))) return fail("a shot's name is one word without folders");
      c.kind = verb == "shot" ? Command::kShot : Command::kNote;
      c.name = verb == "shot" ? w[1] : rest;
    } else if (verb == "copy") {
      if (w.size() != 3 || !SafeName(w[2])) return fail("copy takes a file and a name without folders");
      c.kind = Command::kCopy;
      c.text = w[1];
      c.name = w[2];
    } else if (verb == "waitfile" || verb == "waitlog" || verb == "waitwindow" || verb == "clickwindow" ||
               verb == "clickwindowif") {
      if (w.size() < 3 || !Number(w.back(), 0, 3600000, &a)) return fail(verb + " takes what to wait for and a time in milliseconds");
      c.kind = verb == "waitfile" ? Command::kWaitFile : verb == "waitlog" ? Command::kWaitLog
                 : verb == "waitwindow"                                ? Command::kWaitWindow
                 : verb == "clickwindow"                               ? Command::kClickWindow
                                                                       : Command::kClickWindowIf;
      c.ms = uint32_t(a);
      for (size_t i = 1; i + 1 < w.size(); ++i) c.text += (i > 1 ? " " : "") + w[i];
      if (c.kind != Command::kWaitLog && w.size() != 3) return fail(verb + " takes one name and a time");
    } else if (verb == "expect") {
      if (w.size() != 4 || !Number(w[3], 0, 3600000, &a)) return fail("expect takes what to ask, the answer and a time in milliseconds");
      c.kind = Command::kExpect;
      c.name = w[1];
      c.text = w[2];
      c.ms = uint32_t(a);
    } else if (verb == "report") {
      if (w.size() != 2) return fail("report takes what to ask");
      c.kind = Command::kReport;
      c.name = w[1];
    } else if (verb == "quit") {
      if (w.size() != 1) return fail("quit takes nothing");
      c.kind = Command::kQuit;
    } else if (verb == "realpointer") {
      if (w.size() != 1) return fail("realpointer takes nothing");
      c.kind = Command::kRealPointer;
    } else {
      return fail("unknown command '" + verb + "'");
    }
    commands.push_back(std::move(c));
  }
  commands_ = std::move(commands);
  next_ = 0;
  started_ = false;
  return true;
}

void TestEventScript::SetShotFolder(const std::string& folder) {
  folder_ = folder;
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::create_directories(folder_, ec);
  if (!folder_.empty()) std::ofstream(folder_ + "/steps.txt", std::ios::trunc);
}

uint32_t TestEventScript::Now() const {
  if (hooks_.now) return hooks_.now();
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TestEventScript::Step(const std::string& line) {
  steps_.push_back(line);
  if (folder_.empty()) return;
  // Appended and closed at once, so that a harness sees the line even if the program dies next.
  std::ofstream out(folder_ + "/steps.txt", std::ios::app);
  out << line << '\n';
}

void TestEventScript::FrameSize(int* width, int* height) const {
  *width = kFrameWidth;
  *height = kFrameHeight;
  int w = 0, h = 0;
  if (hooks_.frameSize && hooks_.frameSize(&w, &h) && w >= kFrameWidth && h >= kFrameHeight) {
    *width = w;
    *height = h;
  }
}

void TestEventScript::ToWindow(int gameX, int gameY, int* windowX, int* windowY) {
  int frameWidth = 0, frameHeight = 0;
  FrameSize(&frameWidth, &frameHeight);
  const int frameX = gameX + (frameWidth - kFrameWidth) / 2;
  const int frameY = gameY + (frameHeight - kFrameHeight) / 2;
  int mx = 0, my = 0, w = 0, h = 0;
  if (!inner_->GetMouse(&mx, &my, &w, &h) || w <= 0 || h <= 0 || (w == frameWidth && h == frameHeight)) {
    *windowX = frameX;
    *windowY = frameY;
    return;
  }
  // The frame is shown letterboxed: the inverse of the window-to-frame mapping.
  const double scale = std::min(double(w) / frameWidth, double(h) / frameHeight);
  const int left = (w - int(frameWidth * scale + 0.5)) / 2;
  const int top = (h - int(frameHeight * scale + 0.5)) / 2;
  *windowX = left + int(frameX * scale + 0.5);
  *windowY = top + int(frameY * scale + 0.5);
}

void TestEventScript::Queue(uint32_t due, const WindowEvent& event) { pending_.push_back(Timed{due, event}); }

WindowEvent TestEventScript::QueueMove(int gameX, int gameY, uint32_t due) {
  int x = 0, y = 0;
  ToWindow(gameX, gameY, &x, &y);
  WindowEvent e;
  e.type = WindowEvent::kMouseMove;
  e.x = x;
  e.y = y;
  Queue(due, e);
  return e;
}

void TestEventScript::QueueClick(const Command& c, uint32_t now, int button) {
  WindowEvent e = QueueMove(c.x, c.y, now);
  e.type = WindowEvent::kButtonDown;
  e.button = button;
  Queue(now + kPressDelay, e);
  e.type = WindowEvent::kButtonUp;
  Queue(now + kPressDelay + kReleaseDelay, e);
}

void TestEventScript::QueueKey(uint32_t due, int32_t key, bool extended, const char* text) {
  WindowEvent e;
  if (key) {
    e.type = WindowEvent::kKeyDown;
    e.key = key;
    e.extended = extended;
    Queue(due, e);
  }
  if (text && *text) {
    WindowEvent t;
    t.type = WindowEvent::kText;
    std::strncpy(t.text, text, sizeof t.text - 1);
    Queue(due, t);
  }
  if (key) {
    e.type = WindowEvent::kKeyUp;
    Queue(due + 20, e);
  }
}

bool TestEventScript::Run(const Command& c, uint32_t now) {
  const std::string where = fileName_ + ":" + std::to_string(c.line);
  switch (c.kind) {
    case Command::kWait:
      due_ = now + c.ms;
      return true;
    case Command::kMove:
      QueueMove(c.x, c.y, now);
      return true;
    case Command::kSweep: {
      // Both ends are moves of their own, so a sweep back from where one ended starts where it ended.
      const uint32_t steps = std::max<uint32_t>(1, c.ms / kSweepStep);
      for (uint32_t i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        QueueMove(int(std::lround(c.x + (c.toX - c.x) * t)), int(std::lround(c.y + (c.toY - c.y) * t)),
                  now + i * c.ms / steps);
      }
      due_ = now + c.ms;
      return true;
    }
    case Command::kClick:
    case Command::kRightClick:
      QueueClick(c, now, c.kind == Command::kClick ? WindowEvent::kLeft : WindowEvent::kRight);
      due_ = now + kPressDelay + kReleaseDelay;
      return true;
    case Command::kKey:
      QueueKey(now, c.key, c.extended, nullptr);
      due_ = now + 20;
      return true;
    case Command::kType: {
      uint32_t at = now;
      for (unsigned char ch : c.text) {
        const char text[2] = {char(ch), 0};
        int32_t key = 0;
        if (ch >= 'a' && ch <= 'z') key = ch - 'a' + 'A';
        else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) key = ch;
        else if (ch == ' ') key = vk::kSpace;
        QueueKey(at, key, false, text);
        at += 40;
      }
      due_ = at;
      return true;
    }
    case Command::kShot: {
      const std::string path = (folder_.empty() ? std::string(".") : folder_) + "/" + c.name + ".png";
      const bool ok = hooks_.screenshot && hooks_.screenshot(path);
      Step(std::string(ok ? "shot " : "no-shot ") + c.name);
      return true;
    }
    case Command::kCopy: {
      std::error_code ec;
      const std::string to = (folder_.empty() ? std::string(".") : folder_) + "/" + c.name;
      // A pattern names the first file that matches it (the user folder's parents are the game's to choose).
      std::string from = c.text;
      glob_t found{};
      if (from.find_first_of("*?[") != std::string::npos && glob(from.c_str(), 0, nullptr, &found) == 0 &&
          found.gl_pathc > 0)
        from = found.gl_pathv[0];
      globfree(&found);
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
      Step(std::string(ec ? "no-copy " : "copy ") + c.name);
      return true;
    }
    case Command::kWaitFile:
    case Command::kWaitLog:
    case Command::kWaitWindow:
    case Command::kClickWindow:
    case Command::kClickWindowIf:
    case Command::kExpect: {
      if (!waiting_) {
        waiting_ = true;
        waitStart_ = now;
      }
      std::error_code ec;
      bool met = false;
      if (c.kind == Command::kWaitFile) met = std::filesystem::exists(c.text, ec);
      if (c.kind == Command::kWaitLog) met = hooks_.logContains && hooks_.logContains(c.text);
      int left = 0, top = 0, right = 0, bottom = 0;
      if (c.kind == Command::kWaitWindow || c.kind == Command::kClickWindow || c.kind == Command::kClickWindowIf)
        met = hooks_.windowShown && hooks_.windowShown(c.text, &left, &top, &right, &bottom);
      std::string answer;
      if (c.kind == Command::kExpect) {
        answer = hooks_.state ? hooks_.state(c.name) : std::string();
        met = answer == c.text;
      }
      if (!met && now - waitStart_ < c.ms) {
        due_ = now + kPollSlice;
        return false;
      }
      waiting_ = false;
      const std::string what = c.kind == Command::kExpect ? c.name + "=" + c.text : c.text;
      Step((met ? "met " : "timeout ") + where + " " + what + " after " + std::to_string(now - waitStart_) + " ms" +
           (c.kind == Command::kExpect && !met ? " (the answer was '" + answer + "')" : std::string()));
      if (met && (c.kind == Command::kClickWindow || c.kind == Command::kClickWindowIf)) {
        // The window's rectangle is in the frame; the click, like the script's, in the game's area.
        int frameWidth = 0, frameHeight = 0;
        FrameSize(&frameWidth, &frameHeight);
        Command click = c;
        click.x = (left + right) / 2 - (frameWidth - kFrameWidth) / 2;
        click.y = (top + bottom) / 2 - (frameHeight - kFrameHeight) / 2;
        QueueClick(click, now, WindowEvent::kLeft);
        due_ = now + kPressDelay + kReleaseDelay;
      }
      if (!met && (c.kind == Command::kWaitWindow || c.kind == Command::kClickWindow || c.kind == Command::kExpect)) {
        next_ = commands_.size() - 1;
        WindowEvent e;
        e.type = WindowEvent::kClose;
        Queue(now, e);
        Step("abandoned " + where);
      }
      return true;
    }
    case Command::kNote:
      Step("note " + c.name);
      return true;
    case Command::kReport: {
      const std::string answer = hooks_.state ? hooks_.state(c.name) : std::string();
      Step("report " + c.name + " " + (answer.empty() ? "(no answer)" : answer));
      return true;
    }
    case Command::kQuit: {
      WindowEvent e;
      e.type = WindowEvent::kClose;
      Queue(now, e);
      Step("quit " + where);
      return true;
    }
    case Command::kRealPointer:
      realPointer_ = true;
      Step("realpointer " + where);
      return true;
  }
  return true;
}

void TestEventScript::Advance(uint32_t now) {
  if (!started_) {
    started_ = true;
    due_ = now;
    Step("start " + fileName_);
  }
  // Commands run in order once the events of the one before are out and its time has come.
  while (pending_.empty() && next_ < commands_.size() && int32_t(now - due_) >= 0) {
    if (!Run(commands_[next_], now)) return;
    if (++next_ == commands_.size()) Step("end " + fileName_);
  }
}

bool TestEventScript::Poll(WindowEvent* event) {
  if (inner_->Poll(event)) {
    // The real pointer is not the script's, unless asked for: a dummy or unseen window's moves would
    // undo its moves.
    if (event->type != WindowEvent::kMouseMove) return true;
    if (realPointer_) {
      pointerX_ = event->x;
      pointerY_ = event->y;
      return true;
    }
  }
  const uint32_t now = Now();
  Advance(now);
  if (pending_.empty() || int32_t(now - pending_.front().due) < 0) return false;
  *event = pending_.front().event;
  pending_.pop_front();
  if (event->type == WindowEvent::kMouseMove || event->type == WindowEvent::kButtonDown ||
      event->type == WindowEvent::kButtonUp) {
    pointerX_ = event->x;
    pointerY_ = event->y;
  }
  return true;
}

void TestEventScript::Wait(uint32_t milliseconds) {
  const uint32_t now = Now();
  uint32_t until = milliseconds;
  auto sooner = [&](uint32_t due) {
    const int32_t left = int32_t(due - now);
    until = std::min(until, left < 0 ? 0u : uint32_t(left));
  };
  if (!pending_.empty()) sooner(pending_.front().due);
  else if (next_ < commands_.size()) sooner(due_);
  if (until > 0) inner_->Wait(until);
}

bool TestEventScript::GetMouse(int* x, int* y, int* windowWidth, int* windowHeight) {
  int ignoredX = 0, ignoredY = 0;
  if (!inner_->GetMouse(&ignoredX, &ignoredY, windowWidth, windowHeight)) {
    *windowWidth = kFrameWidth;
    *windowHeight = kFrameHeight;
  }
  *x = pointerX_;
  *y = pointerY_;
  return true;
}

void TestEventScript::WarpMouse(int x, int y) {
  pointerX_ = x;
  pointerY_ = y;
  inner_->WarpMouse(x, y);
}

std::unique_ptr<EventSource> MakeMainEventSource(TestEventScript::Hooks hooks) {
  std::unique_ptr<EventSource> sdl = std::make_unique<SdlEventSource>();
  const char* script = std::getenv("VELMORA_TEST_EVENTS");
  if (!script || !*script) return sdl;
  std::ifstream in(script, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto player = std::make_unique<TestEventScript>(std::move(sdl), std::move(hooks));
  std::string error;
  if (!in || !player->Load(text.str(), script, &error)) {
    std::fprintf(stderr, "velmora: the test event script is not played: %s\n",
                 error.empty() ? (std::string(script) + ": cannot be read").c_str() : error.c_str());
    return std::make_unique<SdlEventSource>();
  }
  const char* shots = std::getenv("VELMORA_TEST_SHOTS");
  player->SetShotFolder(shots && *shots ? shots : std::filesystem::path(script).parent_path().string());
  return player;
}

}  // namespace plat
