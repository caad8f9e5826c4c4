// TFailure: the framework's failure reporter, writing failed expectations and messages to the log.
#pragma once

// One statically allocated reporter exists for the whole run, reached through gFailure. Reporting
// never interrupts the caller: both operations log one line and return.
class TFailure {
 public:
  constexpr TFailure() = default;
  virtual ~TFailure() = default;
  // "file(line): text".
  virtual void ReportFailure(const char* text, int line, const char* file);
  virtual void ReportMessage(const char* text);
};

// Refers to the one reporter from program start until exit.
extern TFailure* const gFailure;
