// The program's trace log: one time-stamped line per message in "logfile.txt", safe from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/tstring.h"

// Writes "<ctime stamp>: <message>\n" to the log file; nothing visible while logging is off. A line
// that does not reach the disk (a full disk, a folder that takes no file) goes to standard error,
// the first one with why; the file's position moves only by what reached it, and the first line
// that does again says how many went elsewhere.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugLogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A folder: created when missing (one level), the log becomes folder + "/logfile.txt", the old
// file of that name is kept as "logfile.old.txt" and writing starts at 0 (where the old file can be
// neither moved nor deleted, this run's lines follow it). Null or an empty folder turns logging off. A text that
// begins with "__MEMORYMAX__" leaves the log untouched (the settings code passes a memory limit).
// Ends a hold (below): the kept lines go into the new file, or are dropped when logging goes off.
void DebugLogSetTarget(const char* folder);
// Start-up logs before it knows the log's folder: from DebugLogHold(true) until the next
// DebugLogSetTarget, up to 16 kB of lines are kept instead of written. DebugLogHold(false) ends a
// hold that found no folder and drops its lines.
void DebugLogHold(bool on);
TString DebugLogGetPath();

// Memory-use counters for the statistics overlay, in bytes: what the C allocator has handed out
// now, and the most any call has seen.
int GetMemoryAllocated();
int GetMaxMemoryAllocated();

// Where the next line goes; writing wraps back to 51200 once this passes 102400.
uint32_t DebugLogGetWritePosition();
void DebugLogSetWritePosition(uint32_t position);

// The clock of the time stamps; null restores the system clock. Lets tests fix the stamp.
using DebugLogClock = time_t (*)();
void DebugLogSetClock(DebugLogClock clock);

// While one exists, every message (without its time stamp) is also collected here, whether
// or not a log file is set. The newest capture collects; destroying it restores the previous one.
class TDebugLogCapture {
 public:
  TDebugLogCapture();
  ~TDebugLogCapture();
  TDebugLogCapture(const TDebugLogCapture&) = delete;
  TDebugLogCapture& operator=(const TDebugLogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // True when some collected message contains the text.
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  friend struct TDebugLogState;
  TDebugLogCapture* m_previous;
  std::vector<std::string> m_lines;
};
