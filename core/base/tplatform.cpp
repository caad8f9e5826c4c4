// The application facade every subsystem reaches without being handed it: its clock, the
// application task list, and the platform object's start-up, shut-down and forwarding.
#include "core/base/tplatform.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/base/tplatformevent.h"
#include "core/base/tsettings.h"
#include "core/base/ttask.h"

#include "platform/os/ptime.h"

namespace {

// Gives the program one static access point to its clock, task list and platform object, and
// forwards the OS work to a backend. The constructor publishes the instance, stores the
// command-line settings, attaches and seeds the backend, then lets it start its own objects; the
// destructor takes this down in stages. The clock and the application task list are static and
// work without an instance. Forwarding calls other than the three manager getters need an attached
// backend.
uint32_t gTimerOrigin = 0;
TPlatform* gInstance = nullptr;

TPlatform::TTimeSource& TimeSource()
{
  // Built on the first call, so it can be used even from another file's static initialisation.
  static TPlatform::TTimeSource source;
  return source;
}

TPlatform::TTimeSource& PausedTimeSource()
{
  static TPlatform::TTimeSource source;
  return source;
}

// The command line's words: blanks separate them, double quotes group blanks and are dropped.
std::vector<std::string> SplitWords(const char* text)
{
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from word so that a pair of quotes with nothing inside still yields an
  // empty word. Quotes may open in mid-word: -url="a b" c gives "-url=a b" and "c". An unclosed
  // quote runs to the end of the text.
  bool inWord = false, quoted = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord)
    words.push_back(word);
  return words;
}

bool WordMatches(const std::string& word, const std::string& switchText)
{
  // A switch ending in "=" matches as a prefix and any other must be the whole word, so
  // "--stringtest2" does not match "--stringtest".
  if (!switchText.empty() && switchText.back() == '=')
    return word.compare(0, switchText.size(), switchText) == 0;
  return word == switchText;
}

} // namespace

// The first matching word wins. A switch given with nothing after its "=" returns the same empty
// text as a missing one; HasCommandLineSwitch tells the two apart.
TString CommandLineValue(const TString& commandLine, const char* switchText)
{
  const std::string s = switchText;
  for (const std::string& word : SplitWords(commandLine.CStr()))
    if (WordMatches(word, s))
      return TString(word.substr(s.size()).c_str());
  return TString();
}

bool HasCommandLineSwitch(const TString& commandLine, const char* switchText)
{
  const std::string s = switchText;
  for (const std::string& word : SplitWords(commandLine.CStr()))
    if (WordMatches(word, s))
      return true;
  return false;
}

uint32_t TPlatform::GetTimer()
{
  const TTimeSource& source = TimeSource();
  // A replacement source bypasses both the origin and the paused time.
  if (source)
    return source();
  const TTimeSource& paused = PausedTimeSource();
  // Unsigned subtraction stays right when the OS clock wraps: an origin of 0xFFFFFFF0 and a clock
  // of 0x10 give 32 ms.
  return plat::TimeMs() - gTimerOrigin - (paused ? paused() : 0u);
}

void TPlatform::StartTimer()
{
  gTimerOrigin = plat::TimeMs();
}

void TPlatform::SetTimeSource(TTimeSource source)
{
  TimeSource() = std::move(source);
}

void TPlatform::SetPausedTimeSource(TTimeSource source)
{
  PausedTimeSource() = std::move(source);
}

TTaskList& TPlatform::GetTaskList()
{
  // Never destroyed at exit: tasks left on it may refer to objects whose static lifetime has
  // already ended; shut-down empties it explicitly.
  static TTaskList* list = new TTaskList;
  return *list;
}

TTask* TPlatform::AddTask(std::unique_ptr<TTask> task)
{
  // The raw pointer is taken before the move, which leaves task empty. It is valid only while the
  // list keeps the task.
  TTask* raw = task.get();
  GetTaskList().AddTask(std::move(task));
  return raw;
}

bool TPlatform::RemoveTask(TTask* task)
{
  return GetTaskList().Remove(task);
}

TPlatform* TPlatform::GetInstance()
{
  return gInstance;
}

TPlatform::TPlatform(std::unique_ptr<TPlatformBackend> backend, const TString& commandLine)
    : restoreTasks_(std::make_unique<TTaskList>())
{
  // Called through the parameter: GetInstance does not yet return this object, and backend_ is
  // still null.
  backend->BeforeInstance();
  gInstance = this;
  SetConfig("memorymax", "100000000");
  SetConfig("texturememorymax", "100000000");
  const TString url = CommandLineValue(commandLine, "-url=");
  if (url.Length())
    SetConfig("downloadurl", url);
  if (HasCommandLineSwitch(commandLine, "--stringtest"))
    SetConfig("stringtest", "1");
  // Copies the value utf8mode has at this point, before AfterAttach runs, so later changes to
  // utf8mode do not alter the copy.
  SetConfig("utf8modeinit", GetConfig("utf8mode", ""));
  backend_ = std::move(backend);
  // Each word takes three successive values of the runtime's generator.
  uint32_t key[4];
  for (uint32_t& word : key) {
    // Separate statements fix the order of the three draws, which a single expression would leave
    // unspecified. The arithmetic wraps modulo 2^32; a = 1, b = 2, c = 16 give 2 * 8 + 2 = 18.
    const uint32_t a = static_cast<uint32_t>(std::rand());
    const uint32_t b = static_cast<uint32_t>(std::rand());
    const uint32_t c = static_cast<uint32_t>(std::rand());
    word = b * (a * 8u) + (c >> 3);
  }
  backend_->SeedRandom(key, 4);
  // Comes last so that the hook finds the instance, the settings, the attached backend and a
  // seeded generator.
  backend_->AfterAttach();
}

TPlatform::~TPlatform()
{
  // The instance is still published here, so objects being destroyed can reach it through
  // GetInstance; from DestroyLate on they get null.
  backend_->DestroyOwned();
  gInstance = nullptr;
  backend_->DestroyLate();
  // Settings outlive both destroy hooks, which can therefore still read them.
  TSettings::Instance().Clear();
  backend_->AfterSettingsCleared();
  // The backend goes before the restore tasks. Left to the members' own destruction the order
  // would be the reverse, as restoreTasks_ is declared last.
  backend_.reset();
  restoreTasks_.reset();
}

// The null check covers start-up, when the instance is already published but the backend not yet
// attached.
TWindowManager* TPlatform::GetWindowManager() const { return backend_ ? backend_->GetWindowManager() : nullptr; }
TAssetManager* TPlatform::GetAssetManager() const { return backend_ ? backend_->GetAssetManager() : nullptr; }
TStringTable* TPlatform::GetStringTable() const { return backend_ ? backend_->GetStringTable() : nullptr; }
bool TPlatform::StartSound() { return backend_->StartSound(); }

TTask* TPlatform::AddRestoreTask(std::unique_ptr<TTask> task)
{
  TTask* raw = task.get();
  restoreTasks_->AddTask(std::move(task));
  return raw;
}

uint32_t TPlatform::Random() { return backend_->Random(); }
void TPlatform::Sleep(uint32_t milliseconds) { backend_->Sleep(milliseconds); }
void TPlatform::Quit(int code) { backend_->Quit(code); }
bool TPlatform::IsEndRequested() { return backend_->IsEndRequested(); }
void TPlatform::GetEvent(TPlatformEvent* event) { backend_->GetEvent(event); }
void TPlatform::CreateMainWindow() { backend_->CreateMainWindow(); }
bool TPlatform::IsActive() { return backend_->IsActive(); }
void TPlatform::SetDisplayMode(int width, int height, bool fullScreen)
{
  backend_->SetDisplayMode(width, height, fullScreen);
}
void TPlatform::GetDisplayMode(int* width, int* height, bool* fullScreen)
{
  backend_->GetDisplayMode(width, height, fullScreen);
}
bool TPlatform::IsFullScreen() { return backend_->IsFullScreen(); }
bool TPlatform::SetFullScreen(bool fullScreen) { return backend_->SetFullScreen(fullScreen); }
void TPlatform::SetWindowTitle(const TString& text) { backend_->SetWindowTitle(text); }
bool TPlatform::StringToClipboard(const TString& text) { return backend_->StringToClipboard(text); }
TString TPlatform::StringFromClipboard() { return backend_->StringFromClipboard(); }
void TPlatform::SetMousePosition(const TPoint& point) { backend_->SetMousePosition(point); }
void TPlatform::SetCursorVisible(bool visible) { backend_->SetCursorVisible(visible); }
void TPlatform::SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool overlay)
{
  backend_->SetCursorImage(texture, hotX, hotY, overlay);
}
bool TPlatform::IsPresentReady() { return backend_->IsPresentReady(); }
uint32_t TPlatform::PresentReadyIn() { return backend_->PresentReadyIn(); }
// The default for a backend that cannot tell the time; a caller must test for this value before
// using it as a delay.
uint32_t TPlatformBackend::PresentReadyIn() { return TPlatform::kPresentUnknown; }
void TPlatform::HandleOutOfVideoMemory() { backend_->HandleOutOfVideoMemory(); }
bool TPlatform::OpenUrl(const TString& url) { return backend_->OpenUrl(url); }
TString TPlatform::GetGameName() { return backend_->GetGameName(); }
TString TPlatform::GetVersion() { return backend_->GetVersion(); }
