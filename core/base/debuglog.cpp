// The program's trace log: one time-stamped line per message in "logfile.txt" (the previous run's
// kept as "logfile.old.txt"), safe from any thread.
#include "core/base/debuglog.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/osfile.h"
#include "platform/os/ospath.h"
#include "platform/os/sanitizer.h"

#ifdef MG_ADDRESS_SANITIZER
// The sanitizer's runtime answers this (not every compiler ships the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr const char* kPreviousLogName = "logfile.old.txt";
constexpr uint32_t kWrapLimit = 102400;
constexpr uint32_t kWrapTo = 51200;
const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

}  // namespace

// One mutex guards the whole log state: lines come from the main, sound and mouse threads.
struct TDebugLogState {
  std::mutex mutex;
  std::string path;  // empty: logging off
  uint32_t writePosition = 0;
  // Lines since the file last took one; they went to standard error.
  int lostLines = 0;
  DebugLogClock clock = nullptr;
  TDebugLogCapture* capture = nullptr;
  // While holding, lines are kept (the folder is known only part-way into start-up) and written
  // into the next file set. Bounded, so a program that never sets one keeps only a few.
  bool holding = false;
  std::vector<std::string> early;
  size_t earlyBytes = 0;
  static constexpr size_t kEarlyLimit = 16384;

  // Never destroyed, so lines logged by other objects' destructors at exit still work.
  static TDebugLogState& Get() {
    static TDebugLogState* state = new TDebugLogState;
    return *state;
  }

  static void Collect(TDebugLogCapture* capture, const std::string& message) {
    capture->m_lines.emplace_back(message);
  }
};

namespace {

std::string TimeStamp(DebugLogClock clock) {
  time_t now = clock ? clock() : time(nullptr);
  char text[64] = {};
  if (!ctime_r(&now, text)) return "???";
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = 0;
  return text;
}

}  // namespace

namespace {

// Formatted with the C library rather than TString: lines come from several threads and
// TString bodies are not shared safely between them.
std::string FormatMessage(const char* format, va_list args) {
  if (!format) return std::string();
  char small[1024];
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(small, sizeof(small), format, args);
  std::string text;
  if (length < 0) {
    text.clear();
  } else if (size_t(length) < sizeof(small)) {
    text.assign(small, size_t(length));
  } else {
    text.resize(size_t(length) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    text.resize(size_t(length));
  }
  va_end(again);
  return text;
}

// What the file really holds on the disk: writes that failed may still sit in a stream's buffer.
int64_t LengthOnDisk(const std::string& path) {
  plat::File file;
  return file.Open(path, plat::FileMode::ReadBinary) ? file.Length() : 0;
}

// Lines that could not reach the file go to standard error instead, so that none is lost unseen;
// the first says why.
void SayOnStandardError(TDebugLogState& state, const std::string& line, int error) {
  if (state.lostLines++ == 0) {
    const std::string program = plat::FileNamePart(plat::ExecutablePath());
    std::fprintf(stderr, "%s: the log %s cannot be written (%s); its lines go to standard error until it can be\n",
                 program.empty() ? "game" : program.c_str(), state.path.c_str(), std::strerror(error ? error : EIO));
  }
  std::fputs(line.c_str(), stderr);
}

// Appends one finished line at the state's write position; the mutex is held. The position moves
// only by what reached the disk, so a full disk never leaves a gap of zero bytes in the file.
void WriteLine(TDebugLogState& state, const std::string& line) {
  uint32_t at = state.writePosition;
  std::string text;
  if (at > kWrapLimit) {
    at = kWrapTo;
    text = kWrapBanner;
  }
  if (state.lostLines > 0)
    text += TimeStamp(state.clock) + ": (" + std::to_string(state.lostLines) +
            " line(s) of the log could not be written here and went to standard error)\n";
  text += line;
  plat::File file;
  errno = 0;
  bool ok = file.Open(state.path, plat::FileMode::Update) || file.Open(state.path, plat::FileMode::WriteBinary);
  ok = ok && file.Seek(at, plat::SeekOrigin::Start) && file.Write(text.data(), text.size()) == text.size() &&
       file.Flush();
  const int error = errno;
  file.Close();
  if (ok) {
    state.writePosition = at + uint32_t(text.size());
    state.lostLines = 0;
    return;
  }
  // The next line goes where this one began, or to the end of what the file holds if that is
  // shorter: a part of this line that did reach the disk is written over.
  const int64_t length = LengthOnDisk(state.path);
  if (length < int64_t(at)) at = uint32_t(length > 0 ? length : 0);
  state.writePosition = at;
  SayOnStandardError(state, line, error);
}

}  // namespace

void DebugLogV(const char* format, va_list args) {
  std::string message = FormatMessage(format, args);
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  if (state.capture) TDebugLogState::Collect(state.capture, message);

  std::string line = TimeStamp(state.clock);
  line += ": ";
  line += message;
  line += "\n";
  if (state.holding) {
    if (state.earlyBytes + line.size() <= TDebugLogState::kEarlyLimit) {
      state.earlyBytes += line.size();
      state.early.push_back(std::move(line));
    }
    return;
  }
  if (!state.path.empty()) WriteLine(state, line);
}

void DebugLogHold(bool on) {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  state.holding = on;
  if (on) return;
  state.early.clear();
  state.earlyBytes = 0;
}

void DebugLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugLogV(format, args);
  va_end(args);
}

void DebugLogSetTarget(const char* folder) {
  if (folder && strncmp(folder, "__MEMORYMAX__", 13) == 0) return;
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  // An empty folder (a hosted run has none) would put the log at the root of the file system.
  std::vector<std::string> early;
  early.swap(state.early);
  state.earlyBytes = 0;
  state.holding = false;
  if (!folder || !*folder) {
    state.path.clear();
    return;
  }
  if (!plat::IsFolder(folder)) plat::MakeFolder(folder);
  state.path = std::string(folder) + "/logfile.txt";
  // The previous run's log stays beside the new one: after a crash it is the log the player
  // needs, and starting the game again must not erase it. Where it can be neither moved nor
  // deleted (a folder that takes no change), this run's lines follow it.
  state.writePosition = 0;
  state.lostLines = 0;
  if (plat::Exists(state.path) && !plat::RenameFile(state.path, std::string(folder) + "/" + kPreviousLogName) &&
      !plat::DeleteFile(state.path))
    state.writePosition = uint32_t(std::min<int64_t>(LengthOnDisk(state.path), kWrapLimit + 1));
  for (const std::string& line : early) WriteLine(state, line);
}

TString DebugLogGetPath() {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  return TString(state.path.c_str());
}

namespace {

std::atomic<size_t> gMaxAllocated{0};

}  // namespace

int GetMemoryAllocated() {
  // What the C allocator has handed out, small blocks and mapped ones; operator new draws on it. The
  // address sanitizer's allocator stands in for the C one and answers for itself.
#ifdef MG_ADDRESS_SANITIZER
  const size_t used = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  const size_t used = info.uordblks + info.hblkhd;
#endif
  size_t seen = gMaxAllocated.load();
  while (used > seen && !gMaxAllocated.compare_exchange_weak(seen, used)) {
  }
  return static_cast<int>(std::min<size_t>(used, INT32_MAX));
}

int GetMaxMemoryAllocated() {
  GetMemoryAllocated();
  return static_cast<int>(std::min<size_t>(gMaxAllocated.load(), INT32_MAX));
}

uint32_t DebugLogGetWritePosition() {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  return state.writePosition;
}

void DebugLogSetWritePosition(uint32_t position) {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  state.writePosition = position;
}

void DebugLogSetClock(DebugLogClock clock) {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  state.clock = clock;
}

TDebugLogCapture::TDebugLogCapture() {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  m_previous = state.capture;
  state.capture = this;
}

TDebugLogCapture::~TDebugLogCapture() {
  TDebugLogState& state = TDebugLogState::Get();
  std::lock_guard<std::mutex> hold(state.mutex);
  // Captures normally end in reverse order; one that ends early just leaves the chain.
  TDebugLogCapture** link = &state.capture;
  while (*link && *link != this) link = &(*link)->m_previous;
  if (*link) *link = m_previous;
}

std::vector<std::string> TDebugLogCapture::Lines() const {
  std::lock_guard<std::mutex> hold(TDebugLogState::Get().mutex);
  return m_lines;
}

bool TDebugLogCapture::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> hold(TDebugLogState::Get().mutex);
  for (const std::string& line : m_lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void TDebugLogCapture::Clear() {
  std::lock_guard<std::mutex> hold(TDebugLogState::Get().mutex);
  m_lines.clear();
}
