// The window system as the platform object owns it: the window manager with its root screen and
// window script, made for the platform through its factory.
#include "game/shell/main/shellwindowsystem.h"

#include <algorithm>

#include "core/base/tgamestate.h"
#include "core/base/tplatform.h"
#include "core/sound/tsound.h"
#include "core/sprite/window/tspritewindow.h"
#include "core/ui/tbutton.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/sound/tzrgamesound.h"
#include "win32/gamestatescript.h"
#include "win32/platform/platformbindings.h"

namespace {

class TShellWindowSystem : public TWindowSystem {
 public:
  TShellWindowSystem() {
    TWindowManagerHost host;
    host.isActive = [] { return TPlatform::GetInstance() && TPlatform::GetInstance()->IsActive(); };
    host.quit = [](int code) {
      if (TPlatform* p = TPlatform::GetInstance()) p->Quit(code);
    };
    host.displaySize = [] {
      int w = 0, h = 0;
      bool full = false;
      if (TPlatform* p = TPlatform::GetInstance()) p->GetDisplayMode(&w, &h, &full);
      return TPoint(w, h);
    };
    manager_.SetHost(std::move(host));
    // Buttons play their sounds through the sound system; without a device they stay silent.
    TButton::TSoundHooks sounds;
    sounds.load = [](const TString& name) { return std::static_pointer_cast<void>(TSound::Get(name, true, 0)); };
    sounds.play = [](const std::shared_ptr<void>& sound) {
      if (sound) std::static_pointer_cast<TSound>(sound)->Play(false);
    };
    TButton::SetSoundHooks(std::move(sounds));
  }
  ~TShellWindowSystem() override {
    SetGameStateCreatedHook(nullptr);
    TButton::SetSoundHooks({});
  }

  TWindowManager* GetWindowManager() override { return &manager_; }
  void CreateRoot(int width, int height) override {
    manager_.SetRoot(std::make_unique<TScreen>());
    // The manager sizes its root to the renderer's viewport, which has no size before the display.
    if (TScreen* root = manager_.GetRoot()) root->SetSize(width, height);
  }
  bool HasRoot() override { return manager_.GetRoot() != nullptr; }
  TRect GetRootRect() override {
    TScreen* root = manager_.GetRoot();
    return root ? TRect(0, 0, root->GetWidth(), root->GetHeight()) : TRect();
  }
  void AttachScript() override {
    auto script = std::make_unique<TWindowScript>();
    lua_State* L = script->GetState();
    RegisterPlatformScriptFunctions(L);
    RegisterSpriteWindowFunctions(L);
    SetGameStateCreatedHook([L](TGameState&) { RegisterGameStateScriptFunctions(L); });
    manager_.AttachScript(std::move(script));
  }
  void ExchangeScriptFlag(int flag) override { manager_.ExchangeScriptFlag(static_cast<uint8_t>(flag)); }
  void Invalidate() override { manager_.Invalidate(); }
  bool IsMoviePlaying() override { return manager_.IsDrawingSuspended(); }
  bool IsMovieInputBlocked() override { return manager_.MovieHasMouse(); }
  void CloseMovie() override {
    if (TWindowScript* script = manager_.GetWindowScript()) script->CloseMovie();
  }
  uint32_t NextDueIn() override {
    // The loop advances the music's fades at each event: a fade wants a steady pace of ticks.
    constexpr uint32_t kFadeStep = 16;
    const uint32_t due = manager_.NextDueIn();
    return GetGameSound().IsFading() ? std::min(due, kFadeStep) : due;
  }
  uint32_t FrameGatherIn() override { return manager_.FrameGatherIn(); }

 private:
  TWindowManager manager_;
};

}  // namespace

void InstallShellWindowSystem() {
  SetWindowSystemFactory([] { return std::unique_ptr<TWindowSystem>(new TShellWindowSystem); });
}
