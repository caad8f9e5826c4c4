// Fixture of the widget tests: the window fixture plus a platform object, textures in memory,
// memory files and a recorder of the sounds that buttons play.
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tsettings.h"
#include "core/render/ttexture.h"
#include "core/ui/tbutton.h"
#include "tests/support/fakeplatform.h"
#include "ui_fixture.h"

namespace uitest {

class WidgetTest : public UiTest {
 protected:
  void SetUp() override
  {
    platform = std::make_unique<testsupport::TFakePlatformScope>();
    SetAssetManager(&assets);
    UiTest::SetUp();
    TButton::TSoundHooks hooks;
    hooks.load = [](const TString& name) { return std::make_shared<std::string>(name.CStr()); };
    hooks.play = [this](const std::shared_ptr<void>& sound) {
      log.push_back("sound:" + *std::static_pointer_cast<std::string>(sound));
    };
    TButton::SetSoundHooks(hooks);
  }
  void TearDown() override
  {
    TButton::SetSoundHooks({});
    UiTest::TearDown();
    textures.clear();
    SetAssetManager(nullptr);
    for (const auto& f : files) RemoveAssetPath(TString(f.first.c_str()).ToLower());
    platform.reset();
  }

  // A live texture under the name that TTexture::Get looks up, filled with one colour.
  TTextureRef MakeTexture(const char* name, int width, int height, uint32_t colour = 0xFFFFFFFFu)
  {
    TTextureRef texture = TTexture::Create(TTexture::MakeAssetKey(name, false, false, false));
    texture->GetTextureData()->CreateSurface(width, height, false);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (texture->Lock(&pixels, &pitch)) {
      for (int i = 0; i < pitch * height; ++i) pixels[i] = colour;
      texture->Unlock();
    }
    textures.push_back(texture);
    return texture;
  }
  // A file the asset reader finds; the bytes live as long as the test.
  void File(const std::string& name, std::string bytes)
  {
    files.emplace_back(name, std::move(bytes));
    RegisterMemoryFile(name.c_str(), files.back().second.data(), static_cast<uint32_t>(files.back().second.size()));
  }
  // A widget of type T added to the parent (in creation order) and initialised from a style.
  template <class T>
  T* Widget(TWindow* parent, const std::string& style, bool activate = false)
  {
    auto* w = new T();
    EXPECT_TRUE(parent->AddChild(w, activate));
    auto table = Value(style);
    w->Init(TWindowStyle(table.get()));
    return w;
  }
  std::vector<std::string> Sounds() const
  {
    std::vector<std::string> out;
    for (const auto& line : log)
      if (line.compare(0, 6, "sound:") == 0) out.push_back(line);
    return out;
  }
  testsupport::TFakePlatformBackend& Os() { return platform->Backend(); }

  std::unique_ptr<testsupport::TFakePlatformScope> platform;
  TAssetManager assets;
  std::vector<TTextureRef> textures;
  std::list<std::pair<std::string, std::string>> files;
};

} // namespace uitest
