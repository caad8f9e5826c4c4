// The overlays' test bench: the headless display with real textures (so sizes and pixel hit tests
// are real), the game's fonts, small fixture images and files in a private folder, and a host whose
// clock, strings, sounds, cursor and tutorial flag are recorders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tstringtable.h"
#include "core/base/ttask.h"
#include "core/render/tfontcache.h"
#include "core/render/trenderer.h"
#include "core/render/trenderertext.h"
#include "core/render/ttexture.h"
#include "game/play/level/playsprites.h"
#include "game/play/overlays/tzrminigamebase.h"
#include "game/play/overlays/tzroverlayhost.h"
#include "platform/display/pngio.h"
#include "tests/win32/display_fixture.h"
#include "win32/dxtexturedata.h"

namespace overlaytest {

// Sound channels as the game's are: a playback takes the first free channel, so a channel whose
// sound has ended is soon reused. Stops name playbacks; only the playback itself is stopped.
struct FakeSound {
  static constexpr int kChannels = 4;
  struct Playback {
    std::string name;
    TZRSoundId id = kNoSound;
  };
  Playback channels[kChannels];
  std::vector<std::string> started;
  std::vector<TZRSoundId> stops;
  std::vector<std::string> ambience;
  std::vector<std::string> readAhead;
  TZRSoundId nextId = 100;

  TZRSoundId Play(const TString& name) {
    started.emplace_back(name.CStr());
    for (Playback& channel : channels)
      if (channel.id == kNoSound) {
        channel = Playback{name.CStr(), nextId};
        return nextId++;
      }
    return kNoSound;
  }
  void Stop(TZRSoundId id) {
    stops.push_back(id);
    for (Playback& channel : channels)
      if (channel.id == id) channel = Playback{};
  }
  // The playback of that name comes to its end by itself; its channel is free again.
  void End(const std::string& name) {
    for (Playback& channel : channels)
      if (channel.name == name) channel = Playback{};
  }
  bool Playing(const std::string& name) const {
    for (const Playback& channel : channels)
      if (channel.name == name) return true;
    return false;
  }
};

// Records what the manager asked of it; ends when told to.
class Probe : public TZRMiniGameBase {
 public:
  void Start(const TString& argument) override {
    arguments.emplace_back(argument.CStr());
    running_ = true;
  }
  void Release() override { ++releases; }
  void Draw(float alpha) override {
    draws.push_back(alpha);
    drawnInOwnBlock.push_back(TRenderer::Get()->IsIn2d());
  }
  void Update(float) override {
    ++updates;
    if (finish) running_ = false;
  }
  bool OnMouseDown(const TPoint&) override {
    ++clicks;
    return true;
  }

  std::vector<std::string> arguments;
  std::vector<float> draws;
  std::vector<bool> drawnInOwnBlock;  // whether a 2-D block was open when it drew
  int releases = 0, updates = 0, clicks = 0;
  bool finish = false;
};

class OverlayTest : public displaytest::TextDisplayTest {
 protected:
  void SetUp() override {
    TextDisplayTest::SetUp();
    ASSERT_TRUE(Display(1024, 768, false));
    InstallRendererText();
    // The game's names are asset names: the fixtures live in an "assets" folder of our own.
    home = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const char* font : {"mcorsiva", "arial", "georgia"}) {
      std::filesystem::create_directories(folder / "assets" / "fonts");
      std::filesystem::copy_file(std::string(MG_SOURCE_DIR) + "/assets/fonts/" + font + ".mvec",
                                 folder / "assets" / "fonts" / (std::string(font) + ".mvec"));
    }
    Image("imagesdialog/window", 460, 110, 0xFFE8D8A8u);
    Image("imagesdialog/next", 80, 30, 0xFFF0C060u);
    Image("imagesdialog/next2", 80, 30, 0xFFA07030u);
    Image("interface/black", 8, 8, 0xFF000000u, false);
    Image("interface/tutorial/windowt", 340, 90, 0xFFD0E0F0u);
    Image("interface/tutorial/button_up", 46, 46, 0xFF608040u);
    Image("interface/tutorial/button_rollover", 46, 46, 0xFF90C060u);
    Image("aboutthemovie/skip", 120, 40, 0xFF804040u);
    Image("aboutthemovie/skip_light", 120, 40, 0xFFC06060u);
    Image("aboutthemovie/next", 120, 40, 0xFF408040u);
    Image("aboutthemovie/next_light", 120, 40, 0xFF60C060u);
    Image("locations/minigames/intro_bg", 64, 48, 0xFF182040u);
    Image("portraits/butler", 100, 140, 0xFF6040A0u);
    Image("portraits/player", 90, 120, 0xFF40A060u);
    Image("scenes/hall", 200, 100, 0xFF205050u);
    Rescan();

    host.now = [this] { return now; };
    host.text = [this](const TString& label) {
      auto found = strings.find(label.CStr());
      return found == strings.end() ? TString(TStringTable::kMissing) : TString(found->second.c_str());
    };
    host.playEffect = [this](const TString& name) { return sound.Play(name); };
    host.stopSound = [this](TZRSoundId id) { sound.Stop(id); };
    host.playAmbience = [this](const TString& name, bool) { sound.ambience.emplace_back(name.CStr()); };
    host.readAheadSound = [this](const TString& name) { sound.readAhead.emplace_back(name.CStr()); };
    host.texture = LoadGameTexture;
    host.animation = LoadGameAnimation;
    host.selectCursor = [this](int slot) { cursors.push_back(slot); };
    host.tutorialFlag = [this] { return tutorialFlag; };
    host.setTutorialFlag = [this](int flag) {
      tutorialFlag = flag;
      savedFlags.push_back(flag);
    };
  }

  void TearDown() override {
    std::filesystem::current_path(home);
    TextDisplayTest::TearDown();
  }

  // A one-colour image, with a darker one-pixel frame so that placement shows in golden frames.
  void Image(const std::string& name, int w, int h, uint32_t colour, bool framed = true) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), colour);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (framed && (x == 0 || y == 0 || x == w - 1 || y == h - 1)) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF202020u;
    const std::filesystem::path path = folder / "assets" / (name + ".png");
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(pdx::WritePngArgb(path.string(), uint32_t(w), uint32_t(h), pixels.data())) << name;
  }

  // Writes a fixture file and answers its name as the game would pass it.
  std::string File(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder / "assets" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    Rescan();
    return name;
  }

  void Rescan() { ScanAssetFolder("assets", ""); }

  // One frame on the 1024 x 768 screen over a field of one colour, drawn by draw.
  template <class F>
  std::vector<uint32_t> Frame(uint32_t field, F&& draw) {
    TRenderer* r = Renderer();
    EXPECT_TRUE(r->BeginDraw(false));
    EXPECT_TRUE(r->Begin2d());
    r->FillRect(TRect(0, 0, 1024, 768),
                TVec4(float((field >> 16) & 0xFF) / 255.0f, float((field >> 8) & 0xFF) / 255.0f,
                      float(field & 0xFF) / 255.0f, 1),
                TRenderTextureRef());
    r->End2d();
    draw();
    r->EndDraw(true);
    const pdx::Frame desktop = presenter.LastFrame();
    const TPoint origin = Handler()->GetDisplayOrigin();
    std::vector<uint32_t> screen(size_t(1024) * 768);
    for (uint32_t y = 0; y < 768; ++y)
      for (uint32_t x = 0; x < 1024; ++x)
        screen[size_t(y) * 1024 + x] = desktop.At(uint32_t(origin.x) + x, uint32_t(origin.y) + y) | 0xFF000000u;
    return screen;
  }

  std::filesystem::path home;
  TZROverlayHost host;
  std::map<std::string, std::string> strings;
  FakeSound sound;
  std::vector<int> cursors;
  int tutorialFlag = 1;
  std::vector<int> savedFlags;
};

}  // namespace overlaytest
