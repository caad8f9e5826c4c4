// The introduction: the string table's "introtext" pages, one below the other over the background,
// each faded in; Next shows the next page (or ends after the last), Skip shows the rest and ends.
#include "game/play/overlays/tvlminigameintro.h"

#include <cstdlib>

#include "core/base/tstringtable.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "game/gameconstants.h"

namespace {

const TVec4 kWhite(1, 1, 1, 1);
constexpr const char* kFont = "fonts/mcorsiva.mvec";
constexpr int kPageWidth = 450, kSkippedPageWidth = 500, kPageHeight = 700;
constexpr int kTextLeft = 550, kTextTop = 20, kLineStep = 24;
constexpr unsigned int kTextLimit = 1000;
constexpr float kNextCountdownMs = 1000.0f;  // a step's seconds as the count-down's milliseconds

void SetUpButton(const TZROverlayHost& host, TZRHudButton& button, const char* image, const char* hoverImage, int x,
                 int y) {
  button.normalImage = host.Texture(image);
  button.hoverImage = host.Texture(hoverImage);
  button.centreX = x;
  button.centreY = y;
  button.hoverMark = 0;
  button.enabledMark = 1;
}

void DrawButton(const TZRHudButton& button, float alpha) {
  const TTextureRef& image = button.hoverMark ? button.hoverImage : button.normalImage;
  if (image) image->DrawAt(float(button.centreX), float(button.centreY), alpha, 1.0f, 0.0f, 0);
}

}  // namespace

std::shared_ptr<TZRMiniGameBase> TVL_MiniGameIntro::Create() {
  return std::shared_ptr<TZRMiniGameBase>(new TVL_MiniGameIntro());
}

TVL_MiniGameIntro::~TVL_MiniGameIntro() = default;

bool TVL_MiniGameIntro::PageExists(int n) const {
  return host_.Text(TString::Format("introtext%.1d", n)) != TStringTable::kMissing;
}

void TVL_MiniGameIntro::AddPage(int n, int width) {
  const TString text = host_.Text(TString::Format("introtext%.1d", n));
  pageTexts_.emplace_back(TTextLayout::Create(text, width, kPageHeight, 0, kFont, 24, kWhite));
}

void TVL_MiniGameIntro::Start(const TString& argument) {
  (void)argument;
  host_.PlayAmbience("audio/snd_tracks/1.ogg", true);
  running_ = true;
  pageNumber_ = -1;
  pageTexts_.clear();
  timer_ = 0.0f;
  lastPage_ = false;
  background_ = host_.Texture("assets/locations/minigames/intro_bg");
  SetUpButton(host_, skip_, "assets/aboutthemovie/skip", "assets/aboutthemovie/skip_light", 100, 720);
  SetUpButton(host_, next_, "assets/aboutthemovie/next", "assets/aboutthemovie/next_light", 900, 725);
  ShowPage(kFadingIn);
  // The first update then takes the whole time since the clock started: the first page is there at once.
  lastUpdate_ = 0;
}

void TVL_MiniGameIntro::ShowPage(int phase) {
  phase_ = phase;
  if (phase != kFadingIn) return;
  ++pageNumber_;
  if (PageExists(pageNumber_)) AddPage(pageNumber_, kPageWidth);
  lastPage_ = !PageExists(pageNumber_ + 1);
}

void TVL_MiniGameIntro::Update(float) {
  const uint32_t now = host_.Now();
  const float step = float(now - lastUpdate_) / 1000.0f;
  lastUpdate_ = now;
  if (phase_ == kNextRequested) {
    timer_ -= step * kNextCountdownMs;
    if (timer_ <= 0.0f) {
      timer_ = 0.0f;
      if (lastPage_)
        running_ = false;
      else
        ShowPage(kFadingIn);
    }
  } else if (phase_ == kFadingIn) {
    timer_ += step * kFadeRate;
    if (timer_ >= 1.0f) {
      timer_ = 1.0f;
      phase_ = kShown;
    }
  }
}

bool TVL_MiniGameIntro::HitsButton(const TZRHudButton& button, const TPoint& point) const {
  if (!button.hoverImage) return false;
  return 2 * std::abs(point.x - button.centreX) <= button.hoverImage->GetWidth() &&
         2 * std::abs(point.y - button.centreY) <= button.hoverImage->GetHeight();
}

void TVL_MiniGameIntro::SetMenuHover(TZRHudButton& button, bool over) {
  if (!button.enabledMark) return;
  if (!button.hoverMark && over) host_.PlayEffect("audio/sfx/menu_focus.ogg");
  button.hoverMark = over;
}

bool TVL_MiniGameIntro::OnMouseDown(const TPoint& point) {
  if (phase_ != kShown) return false;
  if (HitsButton(skip_, point)) {
    ++pageNumber_;
    while (PageExists(pageNumber_)) {
      AddPage(pageNumber_, kSkippedPageWidth);
      ++pageNumber_;
    }
    lastPage_ = true;
    running_ = false;
  }
  if (HitsButton(next_, point)) phase_ = kNextRequested;
  return false;
}

bool TVL_MiniGameIntro::OnMouseMove(const TPoint& point) {
  if (phase_ != kShown) return false;
  SetMenuHover(skip_, HitsButton(skip_, point));
  SetMenuHover(next_, HitsButton(next_, point));
  return false;
}

void TVL_MiniGameIntro::Draw(float alpha) {
  TRenderer* renderer = TRenderer::Get();
  End2dGuard block(renderer->IsIn2d() ? false : renderer->Begin2d());
  if (background_) background_->DrawAt(float(kLogicalCentreX), float(kLogicalCentreY), alpha, 1.0f, 0.0f, 0);
  int lines = 0;
  for (size_t i = 0; i < pageTexts_.size(); ++i) {
    TTextLayout* text = pageTexts_[i].get();
    const bool newest = i + 1 == pageTexts_.size();
    const float pageAlpha = newest && phase_ == kFadingIn ? alpha * timer_ : alpha;
    text->Draw(TVec2(float(kTextLeft), float(kTextTop + kLineStep * lines)), kTextLimit, 1.0f, 1, pageAlpha,
               TTextTargetRef());
    lines += text->GetLineCount() + 1;
  }
  DrawButton(skip_, alpha);
  DrawButton(next_, alpha);
}

void TVL_MiniGameIntro::Release() {
  pageTexts_.clear();
  background_.reset();
}
