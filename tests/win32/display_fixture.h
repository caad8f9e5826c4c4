// Shared fixture for the display tests: a fresh display machine, the null window system, a recording
// platform host, a fake clock, a private "common:" folder and the renderer with the display handler.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/ttask.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/trenderer.h"
#include "core/render/trenderertext.h"
#include "core/render/ttexture.h"
#include "platform/display/headlesspresenter.h"
#include "platform/display/machine.h"
#include "win32/displayhost.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxrendertexture.h"
#include "win32/dxtexturedata.h"
#include "win32/windowops.h"

namespace displaytest {

class RecordingHost : public TDisplayHost {
 public:
  TWindowHandle mainWindow = nullptr;
  TWindowHandle hostWindow = nullptr;
  bool hosted = false, visible = true, active = true, parked = false, pq = false;
  std::vector<uint32_t> sleeps;
  int released = 0, restored = 0, invalidations = 0, resets = 0;
  std::function<void()> onRestoreAssets;
  std::function<void()> onReleaseAssets;

  TWindowHandle GetMainWindow() override { return mainWindow; }
  TWindowHandle GetHostWindow() override { return hostWindow; }
  bool IsHosted() override { return hosted; }
  bool IsPqHostMode() override { return pq; }
  bool IsVisible() override { return visible; }
  bool IsActive() override { return active; }
  bool IsParked() override { return parked; }
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
  void SetDisplayResetPending() override { ++resets; }
  void ReleaseAllAssets() override {
    ++released;
    if (onReleaseAssets) onReleaseAssets();
  }
  void RestoreAllAssets() override {
    ++restored;
    if (onRestoreAssets) onRestoreAssets();
  }
  void InvalidateWindows() override { ++invalidations; }
};

class DisplayTest : public ::testing::Test {
 public:
  void SetUp() override {
    pdx::Machine::Get().Reset();
    pdx::Machine::Get().SetPresenter(&presenter);
    SetWindowOps(&ops);
    host.mainWindow = ops.AddWindow();
    ops.foreground = host.mainWindow;
    SetDisplayHost(&host);
    TPlatform::SetTimeSource([this] { return now; });
    folder = std::filesystem::temp_directory_path() /
             ("mg_display_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ClearAssetPaths();  // earlier tests leave their folders cached under the same names
    SetStandardFolders(folder.c_str(), folder.c_str(), folder.c_str());
    InstallDxDisplayBackend();
  }

  void TearDown() override {
    TRenderer::Destroy();
    TRenderer::SetBackendFactory(nullptr);
    SetDisplayHost(nullptr);
    SetWindowOps(nullptr);
    TPlatform::SetTimeSource(nullptr);
    SetStandardFolders("", "", "");
    ClearAssetPaths();
    for (const char* key : {"dxbroken", "brokenindexedverts", "largevramusage", "monitorfrequency"})
      SetConfig(key, "");
    pdx::Machine::Get().Reset();
    std::filesystem::remove_all(folder);
  }

  // The renderer and its handler, made on first use so a test can set the machine up first.
  TDxDisplayHandler* Handler() {
    TRenderer::Get();
    return TDxDisplayHandler::Get();
  }
  TRenderer* Renderer() {
    Handler();
    return TRenderer::Get();
  }
  TDxDisplayData& Data() { return *Handler()->GetData(); }

  // A display as the platform sets it up: the mode, then the clip stack's bottom rectangle.
  bool Display(int width, int height, bool fullScreen) {
    const bool ok = Handler()->SetDisplay(width, height, fullScreen, true, false, false);
    Renderer()->PopClipRect();
    Renderer()->PushClipRect(TRect(0, 0, width, height));
    return ok;
  }

  uint32_t RenderState(uint32_t state) {
    uint32_t value = 0;
    Data().device->GetRenderState(state, &value);
    return value;
  }
  uint32_t StageState(uint32_t type) {
    uint32_t value = 0;
    Data().device->GetTextureStageState(0, type, &value);
    return value;
  }
  uint32_t BackPixel(int x, int y) {
    return Handler()->GetContext()->GetBackBuffer()->GetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) &
           0x00FFFFFFu;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& b : ops.boxes) texts.push_back(b.text);
    return texts;
  }

  pdx::HeadlessPresenter presenter{4};
  TNullWindowOps ops;
  RecordingHost host;
  uint32_t now = 50000;
  std::filesystem::path folder;
};

// A texture that keeps its pixels so it can upload them again after the device comes back.
class KeptTexture : public TDxRenderTexture {
 public:
  KeptTexture(int w, int h, std::vector<uint32_t> pixels) : TDxRenderTexture(w, h, true), kept_(std::move(pixels)) {}
  bool Upload() {
    if (!CreateSurface()) return false;
    uint32_t* p = nullptr;
    int pitch = 0;
    if (!Lock(&p, &pitch)) return false;
    for (int y = 0; y < GetHeight(); ++y)
      for (int x = 0; x < GetWidth(); ++x) p[y * pitch + x] = kept_[static_cast<size_t>(y * GetWidth() + x)];
    Unlock();
    return true;
  }

 private:
  std::vector<uint32_t> kept_;
};

// A display test that draws textures and text as the game does: its own asset manager and font
// cache installed over the display; the text drawing it may install, and all the rest, undone after.
class TextDisplayTest : public DisplayTest {
 public:
  void SetUp() override {
    DisplayTest::SetUp();
    SetAssetManager(&manager);
    InstallDxTextureData();
    ClearTextureAlphaFormat();
    TFontCache::SetShared(&fonts);
  }
  void TearDown() override {
    TPlatform::GetTaskList().DeleteAll();
    UninstallRendererText();
    TFontCache::SetShared(nullptr);
    TTexture::SetTextureDataFactory(nullptr);
    SetRenderTargetFactory(nullptr);
    SetAssetManager(nullptr);
    DisplayTest::TearDown();
  }

  // The committed asset font, so that another DejaVu release on the build machine cannot move glyphs.
  static std::vector<uint8_t> AssetFontData() {
    std::ifstream in(std::string(MG_SOURCE_DIR) + "/assets/fonts/default.mvec", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  TAssetManager manager;
  TFontCache fonts;
};

}  // namespace displaytest
