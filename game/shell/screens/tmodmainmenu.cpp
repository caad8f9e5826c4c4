// The main menu's lamp, effects and music.
#include "game/shell/screens/tmodmainmenu.h"

#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/particles/tfxsprite.h"
#include "core/render/tblendmode.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/ui/ttext.h"
#include "core/ui/twindowanim.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/gameconstants.h"
#include "game/play/level/lightsquare.h"
#include "game/shell/main/shelltext.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/screens/drawimage.h"
#include "game/shell/screens/shellscript.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/widgets/tzrgamecursors.h"

namespace {

constexpr int kEffectPeriodMs = 15;

// Each effect has a task of its own, stepping every 15 ms as the effects were written for.
std::shared_ptr<TFxSprite> MakeEffect(TWindow& window, const TString& spec) {
  auto task = std::make_unique<TFxSpriteAnimTask>();
  if (TWindowAnim* animation = window.GetAnimation()) task->SetClock(animation->GetClock());
  task->Schedule(kEffectPeriodMs, true, true, false);
  TFxSpriteAnimTask* raw = TPlatform::AddTask(std::move(task));
  return TFxSprite::Create(1, spec, raw);
}

uint32_t StepCount(const std::shared_ptr<TFxSprite>& effect) {
  const TFxSpriteAnimTask* task = effect ? effect->GetTask() : nullptr;
  return task ? task->GetStepCount() : 0;
}

}  // namespace

SLightSpot ComputeLightSpot(int maskWidth, int x, int y) {
  SLightSpot spot;
  // The spot is 1.6 mask widths across with the pointer at the top of the screen and narrows to
  // 0.8 at its foot.
  const float widths = 2.5f - (static_cast<float>(y) * 0.8f / static_cast<float>(kLogicalHeight) + 0.9f);
  const SLightSquare square = LightSquareAround(x, y, maskWidth, widths);
  spot.side = square.side;
  spot.scale = maskWidth > 0 ? static_cast<float>(square.side) / static_cast<float>(maskWidth) : 0.0f;
  spot.half = square.side / 2;
  for (size_t k = 0; k < spot.dark.size(); ++k) {
    const SLightSquare::SBox& box = square.dark[k];
    spot.dark[k] = {box.x, box.y, box.w, box.h};
  }
  return spot;
}

TMOD_MainMenu::TMOD_MainMenu() {
  BindScriptFunctions();
  paused_ = false;
  GetGameSound().PlayMusic(kMenuMusic, true);
  SetConfig("vsync", "1");
}

TMOD_MainMenu::~TMOD_MainMenu() {
  UnbindWindowFunctions(this);
  smoke_.reset();
  for (auto& d : dust_) d.reset();
}

std::unique_ptr<TWindow> TMOD_MainMenu::Create() { return std::make_unique<TMOD_MainMenu>(); }

void TMOD_MainMenu::Init(const TWindowStyle& style) {
  TWindow::Init(style);
  SetAnimationTimer(10, true, true, false);
  mask2_ = TTexture::Get("assets/interface/mask2", 0);
  mask3_ = TTexture::Get("assets/interface/mask3", 0);
  black2_ = TTexture::Get("assets/interface/black2", 0);
  pointer_ = TPoint(kLogicalWidth, kLogicalHeight);
  if (TPlatform* platform = TPlatform::GetInstance()) platform->SetMousePosition(pointer_);
  smoke_ = MakeEffect(*this, "fx/gunSmoke.lua");
  for (int k = 0; k < 7; ++k) dust_[k] = MakeEffect(*this, TString::Format("fx/dust%d.lua", k));
  lampLight_ = TTexture::Get("assets/menu/lamp_light", 0);
}

void TMOD_MainMenu::PostInit(const TWindowStyle& style) {
  TWindow::PostInit(style);
  if (TPlatform* platform = TPlatform::GetInstance())
    // A switch pumps the platform's events while the menu's script still builds it; a menu in
    // the mode it wants has nothing to switch.
    if (TZRGameSettings* settings = TZRGameSettings::Get(); settings && platform->IsFullScreen() != settings->IsFullScreen())
      platform->SetFullScreen(settings->IsFullScreen());
  lamp_ = kLampLit;
}

bool TMOD_MainMenu::OnTaskAnimate() {
  if (paused_) return true;
  // The message waits in a dialog, which only a script parked on its messages can do; a tick
  // that comes while the screen's script still runs (building the menu) leaves it for the next.
  TWindowScript* script = ShellWindowScript();
  const bool scriptWaits = !script || script->GetWaitState() == TWindowScript::kWaitMessage;
  if (scriptWaits && noSoundNotice_) noSoundNotice_();
  // The smoke and the dust change only when their tasks step them: a frame between two steps would
  // draw the same picture. The counts are summed so that a step of any one of them is seen.
  uint32_t steps = StepCount(smoke_);
  for (const auto& d : dust_) steps += StepCount(d);
  if (steps != drawnSteps_ || lamp_ != drawnLamp_) {
    drawnSteps_ = steps;
    drawnLamp_ = lamp_;
    ++redraws_;
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  }
  return true;
}

bool TMOD_MainMenu::OnMouseMove(const TPoint& point) {
  // In the dark the light spot follows the pointer.
  if (lamp_ == kLampOff && point != pointer_)
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  pointer_ = point;
  TZRGameCursors::Get().Select(IsOverLampSwitch(point) ? kCursorUse : kCursorDefault);
  return false;
}

bool TMOD_MainMenu::IsOverLampSwitch(const TPoint& point) {
  TWindow* lampSwitch = FindChild(kLampSwitch);
  return lampSwitch && lampSwitch->GetRect().Contains(point);
}

void TMOD_MainMenu::Draw() {
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  End2dGuard guard(renderer->Begin2d());
  if (!guard.Began()) return;
  if (smoke_) smoke_->Draw(TDrawParams(TVec2{540, 380}, 1.0f, 1.0f, 0), -1);
  if (lamp_ == kLampOff) return;
  for (int k = 0; k < 7; ++k)
    if (dust_[k]) dust_[k]->Draw(TDrawParams(TVec2{200.0f + 100.0f * k, 50.0f + 50.0f * k}, 1.0f, 1.0f, 0), -1);
}

void TMOD_MainMenu::PostDraw() {
  TWindow::PostDraw();
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  End2dGuard guard(renderer->Begin2d());
  if (!guard.Began()) return;
  if (lamp_ == kLampLit) {
    if (lampLight_) lampLight_->DrawAt(kLogicalCentreX, kLogicalCentreY, 1.0f, 1.0f, 0.0f, 0);
    return;
  }
  if (lamp_ != kLampOff || !mask3_) return;
  const SLightSpot spot = ComputeLightSpot(mask3_->GetWidth(), pointer_.x, pointer_.y);
  for (const auto& r : spot.dark)
    DrawImageInRect(black2_, static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                    static_cast<float>(r[3]), 0.9f);
  const float x = static_cast<float>(pointer_.x), y = static_cast<float>(pointer_.y);
  renderer->SetBlendMode(kBlendAdditiveAlpha);
  mask3_->DrawAt(x, y, 0.9f, spot.scale, 0.0f, 0);
  renderer->SetBlendMode(kBlendNormal);
  if (mask2_) mask2_->DrawAt(x, y, 0.9f, spot.scale, 0.0f, 0);
}

void TMOD_MainMenu::SetWelcomeName() {
  auto* welcome = dynamic_cast<TText*>(FindChild("welcome"));
  if (!welcome) return;
  TString name;
  if (TZRGameSettings* settings = TZRGameSettings::Get()) name = settings->GetCurrentProfileName();
  // A player's name is shown as it stands, whatever mark-up characters it holds.
  if (!name.Length() || TZRProfileManager::Get().GetCount() == 0)
    name = ShellText("defaultname");
  else
    name = MarkupLiteral(name);
  welcome->SetText(ShellText("welcome", name));
}
