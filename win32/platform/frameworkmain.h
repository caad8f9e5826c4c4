// FrameworkMain: the framework's whole life in one call. Reads the command line, builds the
// platform, opens the main window, starts the renderer, publishes the start-up values, loads the
// game-state plug-ins, runs the game's main function and tears everything down when it returns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/tstring.h"
#include "win32/platform/twin32platform.h"

class TPlatform;

// A function or a closure over what the game's main function is handed.
using TGameMain = std::function<int(TPlatform* platform, const char* commandLine)>;

struct TFrameworkOptions {
  // The program's arguments after its name.
  std::vector<std::string> arguments;
  bool allowMultiple = false;
  // Tests: events, presenter and lock folder of the platform (see TWin32PlatformOptions).
  plat::EventSource* events = nullptr;
  pdx::Presenter* presenter = nullptr;
  std::string lockFolder;
  // Tests: no test-harness library is looked for.
  bool skipHarness = false;
};

// The process's exit code: 0 after a normal run, non-zero when the game could not start (no
// display, no asset tree, another copy running, a host window that is not there, a fatal
// display) or its main function returned non-zero. Each failure is one line on standard error.
int FrameworkMain(const TFrameworkOptions& options, TGameMain gameMain);

// The build's version ("major.minor").
const char* FrameworkVersion();
// The arguments that are no switch the framework knows (the word after "--cheat" is its code).
std::vector<std::string> UnknownSwitches(const std::vector<std::string>& arguments);

// The arguments as one command line: blanks between them, an argument holding a blank in double quotes.
TString JoinCommandLine(const std::vector<std::string>& arguments);
// The "options=" pairs: key=value, separated by "&" or a blank. Keys the command line may not set
// are logged and skipped.
void StoreCommandLineOptions(const TString& commandLine);
// "--cheat" followed by a separator and the code: the code, "" when the line ends first.
TString CheatCodeFromCommandLine(const TString& commandLine);
// The switches, one per line, for --help.
const char* CommandLineHelp();
