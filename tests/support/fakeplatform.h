// A platform object on a scripted OS side: clipboard, opened links and the string table held in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/tplatform.h"
#include "core/base/tplatformevent.h"
#include "core/base/tstringtable.h"

namespace testsupport {

// Records what the framework asked of the OS; every call succeeds unless told otherwise.
class TFakePlatformBackend : public TPlatformBackend {
 public:
  TString clipboard;
  std::vector<std::string> openedUrls;
  bool openUrlResult = true;
  bool fullScreenWorks = false;  // a switch to or from full screen is refused unless set
  TStringTable* strings = nullptr; // not owned

  uint32_t Random() override { return 4; }
  void SeedRandom(const uint32_t*, int) override {}
  void GetEvent(TPlatformEvent* event) override { event->kind = TPlatformEvent::kNothing; }
  void CreateMainWindow() override {}
  bool IsActive() override { return true; }
  void SetDisplayMode(int, int, bool) override {}
  void GetDisplayMode(int* w, int* h, bool* full) override
  {
    *w = 1024;
    *h = 768;
    *full = false;
  }
  bool IsFullScreen() override { return false; }
  bool SetFullScreen(bool) override { return fullScreenWorks; }
  void SetWindowTitle(const TString&) override {}
  bool StringToClipboard(const TString& text) override
  {
    clipboard = text;
    return true;
  }
  TString StringFromClipboard() override { return clipboard; }
  void SetMousePosition(const TPoint&) override {}
  void SetCursorVisible(bool) override {}
  void SetCursorImage(const std::shared_ptr<TTexture>&, int, int, bool) override {}
  bool IsPresentReady() override { return true; }
  void HandleOutOfVideoMemory() override {}
  bool OpenUrl(const TString& url) override
  {
    openedUrls.emplace_back(url.CStr());
    return openUrlResult;
  }
  void Quit(int) override {}
  void Sleep(uint32_t) override {}
  TStringTable* GetStringTable() override { return strings; }
};

// The platform instance for a test's life. Its end clears the settings, as a real shut-down does.
class TFakePlatformScope {
 public:
  TFakePlatformScope()
  {
    auto backend = std::make_unique<TFakePlatformBackend>();
    backend_ = backend.get();
    platform_ = std::make_unique<TPlatform>(std::move(backend), TString());
  }
  TFakePlatformBackend& Backend() { return *backend_; }

 private:
  TFakePlatformBackend* backend_ = nullptr;
  std::unique_ptr<TPlatform> platform_;
};

} // namespace testsupport
