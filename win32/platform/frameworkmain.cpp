// FrameworkMain: the framework's whole life in one call. Reads the command line, builds the
// platform, opens the main window, starts the renderer, publishes the start-up values, loads the
// game-state plug-ins, runs the game's main function and tears everything down when it returns.
#include "win32/platform/frameworkmain.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tdllgamestate.h"
#include "core/base/tgamestate.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/base/userdatafolder.h"
#include "core/render/trenderer.h"
#include "core/script/scriptfilehooks.h"
#include "core/script/tscriptcode.h"
#include "platform/display/sdlwindowops.h"
#include "platform/os/oslibrary.h"
#include "platform/os/ospath.h"
#include "platform/os/ossignals.h"
#include "platform/os/ptime.h"
#include "win32/dxdisplayhandler.h"
#include "win32/portal.h"

namespace {

// The test-harness library is looked for only beside the executable, never on a search path.
struct THarness {
  plat::Library library;
  void* window = nullptr;
};

using THarnessHook = void* (*)(const char** commandLine);

void RunTestHarnessHook(THarness& harness, std::string& commandLine) {
  if (!harness.library.Open("tsHarness.dll")) return;
  auto hook = harness.library.SymbolAs<THarnessHook>("TestHook");
  if (!hook) return;
  const char* line = commandLine.c_str();
  harness.window = hook(&line);
  if (line) commandLine = line;
  NoteStartupStep("harness");
}

// A start-up failure or notice the player must see: one line on standard error, named after the
// program, and the same line in the log.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string program = std::filesystem::path(plat::ExecutablePath()).filename().string();
  std::fprintf(stderr, "%s: %s\n", program.empty() ? "game" : program.c_str(), text);
  DebugLog("%s", text);
}

// Where the log is, for a line that sends the player there.
std::string LogNote() {
  const TString path = DebugLogGetPath();
  return path.Length() ? std::string(" (the log is ") + path.CStr() + ")" : std::string(" (no log is kept)");
}

// Where the copy that holds the lock keeps its log, when it runs for the same player.
std::string RunningCopysLogNote() {
  const TString folder = QueryUserDataFolder(false, GetConfig("gamename", "Marrowgate Application"));
  std::error_code ec;
  const std::filesystem::path log = std::filesystem::path(folder.CStr()) / "logfile.txt";
  if (!folder.Length() || !std::filesystem::is_regular_file(log, ec)) return " (no log is kept)";
  return " (the log is " + log.string() + ", the running copy's)";
}

}  // namespace

const char* FrameworkVersion() {
#ifdef MG_GAME_VERSION
  return MG_GAME_VERSION;
#else
  return "0";
#endif
}

std::vector<std::string> UnknownSwitches(const std::vector<std::string>& arguments) {
  // Every switch something in the framework reads; a game that reads more lists them in its help.
  static const char* const kWords[] = {"--multiple", "--stringtest", "--help", "-h", "--version", "-rel",
                                       "-darvo", "-vuk", "--axtest"};
  static const char* const kPrefixes[] = {"--cheat=", "-wd=", "-url=", "options=", "-pq=", "-wnd="};
  std::vector<std::string> unknown;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    bool known = false;
    for (const char* word : kWords) known = known || a == word;
    for (const char* prefix : kPrefixes) known = known || a.rfind(prefix, 0) == 0;
    if (a == "--cheat") {
      known = true;
      ++i;  // the code follows
    }
    if (!known) unknown.push_back(a);
  }
  return unknown;
}

TString JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line += ' ';
    if (a.find_first_of(" \t") != std::string::npos && a.find('"') == std::string::npos) {
      // Quote only the value after the switch, as a user would write -wd="my folder".
      const size_t eq = a.find('=');
      if (eq != std::string::npos && a[0] == '-')
        line += a.substr(0, eq + 1) + '"' + a.substr(eq + 1) + '"';
      else
        line += '"' + a + '"';
    } else {
      line += a;
    }
  }
  return TString(line.c_str());
}

void StoreCommandLineOptions(const TString& commandLine) {
  const char* start = std::strstr(commandLine.CStr(), "options=");
  // The switch begins a word of its own.
  while (start && start != commandLine.CStr() && start[-1] != ' ' && start[-1] != '\t')
    start = std::strstr(start + 1, "options=");
  if (!start) return;
  std::string rest = start + 8;
  while (!rest.empty() && rest[0] != ' ') {
    const size_t eq = rest.find('=');
    if (eq == std::string::npos) break;
    const std::string key = rest.substr(0, eq);
    rest = rest.substr(eq + 1);
    size_t end = rest.find('&');
    if (end == std::string::npos) end = rest.find(' ');
    const std::string value = end == std::string::npos ? rest : rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    if (!IsCommandLineSettingAllowed(key.c_str())) {
      DebugLog("options=: the setting %s cannot be set from the command line", key.c_str());
      continue;
    }
    SetConfig(key.c_str(), value.c_str());
  }
}

TString CheatCodeFromCommandLine(const TString& commandLine) {
  // The code is the word after "--cheat", or what follows one separator ("--cheat=CODE").
  const TString joined = CommandLineValue(commandLine, "--cheat=");
  if (joined.Length()) return joined;
  const std::string line = commandLine.CStr();
  size_t at = 0;
  while ((at = line.find("--cheat", at)) != std::string::npos) {
    const bool wordStart = at == 0 || line[at - 1] == ' ';
    const size_t after = at + 7;
    if (wordStart && (after == line.size() || line[after] == ' ')) {
      if (after + 1 >= line.size()) return TString();
      const std::string tail = line.substr(after + 1);
      return TString(tail.substr(0, tail.find(' ')).c_str());
    }
    at = after;
  }
  return TString();
}

const char* CommandLineHelp() {
  return "Usage: velmora [switches]\n"
         "  --multiple          allow several copies to run at once\n"
         "  --cheat CODE        the cheat code\n"
         "  -wd=FOLDER          change the working folder after start-up (quote a folder with blanks)\n"
         "  -url=ADDRESS        the download address scripts may show\n"
         "  --stringtest        show every localised text as x characters\n"
         "  options=KEY=VALUE&KEY=VALUE...  store settings\n"
         "  -rel, -darvo, -vuk  run for a web portal\n"
         "  -pq=                run embedded in a parent window\n"
         "  --version           the game's version\n"
         "  --help              this list\n"
         "Keys: Alt+Enter switches between window and full screen; Alt+F1 shows or hides the\n"
         "frame-rate overlay (options=fps=1 shows it from the start).\n";
}

int FrameworkMain(const TFrameworkOptions& options, TGameMain gameMain) {
  // The log's folder is known after the folders are set up; what comes before waits for it. A
  // start-up that ends first has said why on standard error.
  DebugLogHold(true);
  struct TEndHold {
    ~TEndHold() { DebugLogHold(false); }
  } endHold;
  std::string line = JoinCommandLine(options.arguments).CStr();
  THarness harness;
  if (!options.skipHarness) RunTestHarnessHook(harness, line);
  const TString commandLine(line.c_str());
  const bool hostedByHandle = HasCommandLineSwitch(commandLine, "-wnd=");
  const bool allowMultiple = options.allowMultiple || hostedByHandle || HasCommandLineSwitch(commandLine, "--multiple");
  for (const std::string& unknown : UnknownSwitches(options.arguments))
    Say("unknown switch %s is ignored (--help lists the switches)", unknown.c_str());

  // The session's end signals save and end the game; a test run inside another program keeps
  // that program's own.
  if (!options.events) plat::InstallEndSignals();

  std::srand((plat::TimeMs() * 8627u) % 104729u);
  TWin32PlatformOptions platformOptions;
  platformOptions.commandLine = commandLine;
  platformOptions.allowMultiple = allowMultiple;
  platformOptions.events = options.events;
  platformOptions.presenter = options.presenter;
  platformOptions.lockFolder = options.lockFolder;
#ifdef MG_BUILD_SOURCE_DIR
  // A build run from elsewhere still finds the asset tree of the source it was built from.
  if (!options.events) platformOptions.sourceFolder = MG_BUILD_SOURCE_DIR;
#endif
  auto win32 = std::make_unique<TWin32Platform>(platformOptions);
  const TWin32Platform::EInit init = win32->Init();
  if (init != TWin32Platform::EInit::kOk) {
    win32.reset();
    // This copy keeps no log of its own: the player's log is the running copy's, and starting it
    // afresh here would wipe what that copy wrote.
    if (init == TWin32Platform::EInit::kAnotherCopy)
      Say("another copy of the game is running; this one ends (--multiple allows several)%s",
          RunningCopysLogNote().c_str());
    return 1;
  }
  if (hostedByHandle) {
    win32.reset();
    // No host window of another program can be reached here.
    Say("-wnd= names no window this system can host the game in%s", LogNote().c_str());
    return -1;
  }
  if (HasCommandLineSwitch(commandLine, "-rel")) PortalRegisterRel();
  if (HasCommandLineSwitch(commandLine, "-darvo")) PortalRegisterDarvo();
  if (HasCommandLineSwitch(commandLine, "-vuk")) PortalRegisterVuk();
  const bool axTest = HasCommandLineSwitch(commandLine, "--axtest");
  if (axTest) win32->SetHosted(true, true);
  win32->SetupFolders(GetConfig("gamename", "Marrowgate Application"));
  const bool pq = HasCommandLineSwitch(commandLine, "-pq=");
  if (!win32->IsHosted() || pq) DebugLogSetTarget(win32->GetUserFolder().CStr());
  // The display is looked for once the log is there, so the line that says it is missing can send
  // the player to the log.
  if (!options.events) {
    std::string reason;
    bool shown = plat::SdlEventSource::StartVideo(&reason);
    if (!shown) {
      reason = "no display to open the game's window on (" + reason + ")";
    } else if (!pdx::SdlVideoHasDisplay(&reason)) {
      // SDL may start on a driver that shows nothing (no DISPLAY): that is no display either.
      plat::SdlEventSource::StopVideo();
      shown = false;
    }
    if (!shown) {
      Say("%s%s", reason.c_str(), LogNote().c_str());
      win32.reset();
      return 1;
    }
  }
  if (!options.events && !win32->HasAssetTree()) {
    std::error_code ec;
    Say("no asset tree (an \"assets\" folder) beside the executable, in the working folder %s%s%s%s",
        std::filesystem::current_path(ec).string().c_str(),
        platformOptions.sourceFolder.empty() ? "" : " or in the source tree ", platformOptions.sourceFolder.c_str(),
        LogNote().c_str());
    win32.reset();
    plat::SdlEventSource::StopVideo();
    return 1;
  }
  TWin32Platform* platformSide = win32.get();
  TScriptCode::RegisterAssetLoader();
  InstallScriptFileHooks();
  InstallDxDisplayBackend();
  NoteStartupStep("platform:create");
  auto platform = std::make_unique<TPlatform>(std::move(win32), commandLine);
  platform->CreateMainWindow();
  if (axTest) SetConfig("activex", "1");
  platform->StartSound();
  TRenderer::Get();
  NoteStartupStep("renderer");
  SetConfig("installkey", platformSide->GetExecutableFolder());
  SetConfig("startupdir", platformSide->GetStartupFolder());
  if (HasCommandLineSwitch(commandLine, "--cheat") || CommandLineValue(commandLine, "--cheat=").Length())
    SetConfig("cheatcode", CheatCodeFromCommandLine(commandLine));
  StoreCommandLineOptions(commandLine);
  // The frame-rate overlay's switch, from the settings file or the command line.
  const TString fps = GetConfig("fps", "");
  if (fps.Length()) TRenderer::Get()->SetOption("fps", fps);
  if (pq) {
    PortalSetEmbeddedParentMode(true);
    PortalRegisterRel();
  }
  LoadGameStatePlugins();
  NoteStartupStep("plugins");
  if (TGameState* state = GetGameState()) {
    state->SetState("cmdline", commandLine);
    state->SetState("commondatadir", platformSide->GetCommonFolder());
    state->SetState("userdatadir", platformSide->GetUserFolder());
  }
  NoteStartupStep("gamemain");
  const int gameCode = gameMain ? gameMain(platform.get(), commandLine.CStr()) : 0;
  NoteStartupStep("gamemain:done");
  int exitCode = platformSide->GetExitCode();
  // The game's main function has said what failed.
  if (exitCode == 0) exitCode = gameCode;
  platform.reset();
  if (!options.events) plat::SdlEventSource::StopVideo();
  NoteStartupStep("shutdown:done");
  return exitCode;
}
