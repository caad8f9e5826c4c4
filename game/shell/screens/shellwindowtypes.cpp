// The window types of the game's screens and widgets.
#include "game/shell/screens/shellwindowtypes.h"

#include "core/ui/twindowmanager.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/tguifadewindow.h"
#include "game/shell/screens/tmodchooseplayer.h"
#include "game/shell/screens/tmodcredits.h"
#include "game/shell/screens/tmodmainmenu.h"
#include "game/shell/screens/tmodoptions.h"
#include "game/shell/screens/tvlaboutmoviescreen.h"
#include "game/shell/screens/tzrloadingwindow.h"
#include "game/shell/screens/tzrlogowindow.h"
#include "game/shell/widgets/tcustomtextedit.h"
#include "game/shell/widgets/tguiwidgets.h"

// Fills the manager's table of type names. Some names get a class's own creator; the others get a
// lambda that builds the window and hands it what it needs from the flow. Those lambdas hold the
// shared pointer by value, so the flow lives at least as long as they do.
void RegisterShellWindowTypes(TWindowManager& manager, std::shared_ptr<TZRScreenFlow> flow,
                              std::function<void()> refreshAfterDisplayChange) {
  // This has to come before the lambdas copy the pointer, because they call through it without a
  // null check.
  if (!flow) flow = std::make_shared<TZRScreenFlow>();
  manager.RegisterWindowType("FadeWindow", TGUI_FadeWindow::GetCreator());
  manager.RegisterWindowType("LoadingWindow", [flow]() -> std::unique_ptr<TWindow> {
    TZRLoadingHost host;
    // The window's host takes its own copy of the pointer, so its loading step does not depend on
    // the factory staying registered.
    host.loadStep = [flow] { return flow->LoadStep(); };
    return std::make_unique<TZRLoadingWindow>(std::move(host));
  });
  manager.RegisterWindowType("LogoWindow", TZRLogoWindow::GetCreator());
  manager.RegisterWindowType("ZRGameWindow", [flow] { return flow->MakePlayField(); });
  manager.RegisterWindowType("MainMenu", [flow]() -> std::unique_ptr<TWindow> {
    auto menu = std::make_unique<TMOD_MainMenu>();
    // An unpaused menu calls this on every tick that finds the script waiting, so any limit on
    // repeats has to lie in the flow.
    menu->SetNoSoundNotice([flow] { flow->TellNoSoundOnce(); });
    return menu;
  });
  manager.RegisterWindowType("ChoosePlayerWindow", TMOD_ChoosePlayer::GetCreator());
  manager.RegisterWindowType("OptionsWindow", [flow, refreshAfterDisplayChange]() -> std::unique_ptr<TWindow> {
    auto options = std::make_unique<TMOD_Options>();
    options->SetSoundDeviceQuery([flow] { return flow->HasSoundDevice(); });
    options->SetDisplayRefresh(refreshAfterDisplayChange);
    return options;
  });
  manager.RegisterWindowType("CreditsWindow", TMOD_Credits::GetCreator());
  manager.RegisterWindowType("AboutScreen", TVLAboutMovieScreen::GetCreator());
  manager.RegisterWindowType("ZRMenuButton", TGUI_MenuButton::GetCreator());
  manager.RegisterWindowType("ZRSlider", TGUI_Slider::GetCreator());
  manager.RegisterWindowType("DragWindow", TGUI_DragWindow::GetCreator());
  manager.RegisterWindowType("TextEdit", [flow]() -> std::unique_ptr<TWindow> {
    auto edit = std::make_unique<TCustomTextEdit>();
    // The sound is read from the flow's host when a field is made, not at registration.
    edit->SetTypingSoundHost({flow->Host().playTypingSound});
    return edit;
  });
}
