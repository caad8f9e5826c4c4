// The logo window: shown from black, closed by time or by a click.
#include "game/shell/screens/tzrlogowindow.h"

#include "core/base/tplatform.h"
#include "core/render/trenderer.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "game/gameconstants.h"
#include "game/shell/screens/shellscript.h"

TZRLogoWindow::TZRLogoWindow() : created_(TPlatform::GetTimer()) {}

std::unique_ptr<TWindow> TZRLogoWindow::Create() { return std::make_unique<TZRLogoWindow>(); }

void TZRLogoWindow::Init(const TWindowStyle& style) {
  TGUI_FadeWindow::Init(style);
  closeByTime_ = style.GetBool("closeByTime", true);
}

void TZRLogoWindow::Close() {
  // Once the fade-out has started the alpha leaves 1 and no second close follows; the flag keeps
  // a click and the timer of the same frame from both asking.
  if (closing_) return;
  closing_ = true;
  RunShellText(TString::Concat(TString::Concat("CloseFade(", ScriptStringLiteral(GetName())), ",'CloseWindow()')"));
}

bool TZRLogoWindow::OnTaskAnimate() {
  TGUI_FadeWindow::OnTaskAnimate();
  if (closeByTime_ && TPlatform::GetTimer() - created_ > kShowMs && GetAlpha() == 1.0f) Close();
  return true;
}

int32_t TZRLogoWindow::RestingDelay() const {
  if (!closeByTime_ || closing_) return -1;
  const uint32_t shown = TPlatform::GetTimer() - created_;
  // Closed on the first tick past the time.
  return shown > kShowMs ? 1 : static_cast<int32_t>(kShowMs - shown) + 1;
}

bool TZRLogoWindow::OnMouseDown(const TPoint& point) {
  if (GetAlpha() == 1.0f) {
    TGUI_FadeWindow::OnMouseDown(point);
    Close();
  }
  return false;
}

void TZRLogoWindow::TakeSnapshot() {
  TWindowManager* manager = GetWindowManager();
  if (!manager || !manager->GetTopModal()) return;
  TTextureRef black = MakeScreenTarget();
  SetSnapshot(black);
  TRenderer* renderer = TRenderer::Peek();
  if (!black || !renderer || !renderer->BeginRenderTarget(black, 0)) return;
  renderer->FillRect(TRect(0, 0, kLogicalWidth, kLogicalHeight), TVec4{0, 0, 0, 1}, black);
  renderer->EndRenderTarget();
}
