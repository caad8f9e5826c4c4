// The options screen: settings shown on its controls and written back from them.
#include "game/shell/screens/tmodoptions.h"

#include "core/base/tplatform.h"
#include "core/ui/tbutton.h"
#include "core/ui/tmessage.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/widgets/tguimenubutton.h"
#include "game/shell/widgets/tguislider.h"

namespace {

constexpr const char* kSliders[2] = {"sfxlevelslider", "musiclevelslider"};

}  // namespace

TMOD_Options::TMOD_Options() { BindScriptFunctions(); }

TMOD_Options::~TMOD_Options() { UnbindWindowFunctions(this); }

std::unique_ptr<TWindow> TMOD_Options::Create() { return std::make_unique<TMOD_Options>(); }

void TMOD_Options::PostInit(const TWindowStyle& style) {
  TWindow::PostInit(style);
  TZRGameSettings* settings = TZRGameSettings::Get();
  if (!settings) return;
  if (auto* button = dynamic_cast<TButton*>(FindChild("fullscreen"))) button->SetToggleState(settings->IsFullScreen());
  const int volumes[2] = {settings->GetSfxVolume(), settings->GetMusicVolume()};
  for (int i = 0; i < 2; ++i) {
    auto* slider = dynamic_cast<TGUI_Slider*>(FindChild(kSliders[i]));
    if (!slider) continue;
    // The echo of this setting places the light only: the stored volume stays as it is, even
    // where the light's low end would read it as 0.
    settingUp_ = true;
    slider->SetValue(static_cast<float>(volumes[i]) / 100.0f, false);
    settingUp_ = false;
    // Without a sound device the volumes can be neither heard nor changed: the sliders stay in
    // view, faint, beside their captions.
    if (!(hasSoundDevice_ && hasSoundDevice_())) slider->SetEnabled(false);
  }
  // Nor can they be muted.
  if (auto* mute = dynamic_cast<TGUI_MenuButton*>(FindChild("mute")); mute && !(hasSoundDevice_ && hasSoundDevice_())) mute->SetEnabled(false);
}

void TMOD_Options::Draw() {
  for (const char* name : kSliders)
    if (auto* slider = dynamic_cast<TGUI_Slider*>(FindChild(name))) slider->Draw();
}

bool TMOD_Options::OnMessage(TMessage* message) {
  if (!message || message->GetKind() != kSliderValChanged) return false;
  TZRGameSettings* settings = TZRGameSettings::Get();
  for (int i = 0; i < 2; ++i) {
    if (message->GetName() != kSliders[i]) continue;
    auto* slider = dynamic_cast<TGUI_Slider*>(FindChild(kSliders[i]));
    if (!slider) return false;
    const float v = slider->PlaceLight(slider->GetValue());
    if (settings && !settingUp_) i == 0 ? settings->SetSfxVolume(v) : settings->SetMusicVolume(v);
    return true;
  }
  return false;
}

void TMOD_Options::SaveOptions() {
  TZRProfileManager::Get().Save();
  TZRGameSettings* settings = TZRGameSettings::Get();
  if (!settings) return;
  if (TPlatform* platform = TPlatform::GetInstance()) settings->SetFullScreen(platform->IsFullScreen());
  settings->Save();
}

bool TMOD_Options::ToggleFullScreen() {
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) return true;
  if (ApplyDisplayMode(!platform->IsFullScreen()) && refreshDisplay_) refreshDisplay_();
  if (auto* button = dynamic_cast<TButton*>(FindScreenWindowByName("fullscreen")))
    button->SetToggleState(!platform->IsFullScreen());
  return true;
}
