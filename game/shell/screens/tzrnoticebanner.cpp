// TZRNoticeBanner: the player's notices in a box at the top of the screen.
#include "game/shell/screens/tzrnoticebanner.h"

#include "core/base/tplatform.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/ui/twindowmanager.h"
#include "game/shell/main/displaymodes.h"
#include "game/shell/profiles/userfilenotice.h"

namespace {

constexpr int kPadding = 14;
constexpr int kBorder = 2;
constexpr int kTextSize = 20;
constexpr const char* kFont = "fonts/georgia.mvec";
const TVec4 kBoxColour{0.13f, 0.09f, 0.06f, 1.0f};
const TVec4 kBorderColour{0.94f, 0.86f, 0.63f, 1.0f};
const TVec4 kTextColour{0.97f, 0.94f, 0.86f, 1.0f};

}  // namespace

TZRNoticeBanner& TZRNoticeBanner::Get() {
  static TZRNoticeBanner banner;
  return banner;
}

TZRNoticeBanner::TZRNoticeBanner() = default;
TZRNoticeBanner::~TZRNoticeBanner() = default;

const TString& TZRNoticeBanner::Update(uint32_t now) {
  if (shown_.Length() > 0 && now - since_ >= kShowMs) {
    shown_ = TString();
    layout_.reset();
  }
  if (shown_.Length() == 0) {
    shown_ = TZRPlayerNotices::Get().Take();
    since_ = now;
  }
  return shown_;
}

void TZRNoticeBanner::Draw() {
  TRenderer* renderer = TRenderer::Peek();
  if (shown_.Length() == 0 || !renderer || !renderer->IsDrawing()) return;
  if (!layout_) {
    const int textWidth = kWidth - 2 * kPadding;
    layout_.reset(TTextLayout::Create(MarkupLiteral(shown_), textWidth, kLogicalHeight / 2, TTextLayout::kHAlignCenter,
                                      kFont, kTextSize, kTextColour));
  }
  if (!layout_) return;
  const int left = GetExtraScreenWidth() / 2 + (kLogicalWidth - kWidth) / 2;
  const int height = layout_->GetTotalHeight() + 2 * kPadding;
  renderer->FillRect(TRect(left, kTop, left + kWidth, kTop + height), kBorderColour, nullptr);
  const TRect inside(left + kBorder, kTop + kBorder, left + kWidth - kBorder, kTop + height - kBorder);
  renderer->FillRect(inside, kBoxColour, nullptr);
  End2dGuard block(renderer->IsIn2d() ? false : renderer->Begin2d());
  layout_->Draw(TVec2(float(left + kPadding), float(kTop + kPadding)), unsigned(kLogicalHeight), 1.0f, 0, 1.0f,
                TTextTargetRef());
}

void TZRNoticeBanner::Reset() {
  shown_ = TString();
  layout_.reset();
  since_ = 0;
}

void DrawPlayerNotices() {
  TZRNoticeBanner& banner = TZRNoticeBanner::Get();
  if (banner.Update(TPlatform::GetTimer()).Length() == 0) return;
  banner.Draw();
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}
