// TVL_MiniGameIntro: the story's introduction, pages of text over a background with Next and Skip.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/textlayoutptr.h"
#include "core/render/ttexture.h"
#include "game/play/overlays/tzrminigamebase.h"
#include "game/play/panel/tzrhudbutton.h"


class TVL_MiniGameIntro : public TZRMiniGameBase {
 public:
  enum EPhase { kShown = 0, kNextRequested = 1, kFadingIn = 2 };
  static constexpr float kFadeRate = 4.0f;

  static std::shared_ptr<TZRMiniGameBase> Create();
  ~TVL_MiniGameIntro() override;

  void Start(const TString& argument) override;
  void Release() override;
  void Draw(float alpha) override;
  void Update(float step) override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;

  // Sets the phase; the fading-in phase adds the next page.
  void ShowPage(int phase);

  int GetPhase() const { return phase_; }
  int GetPageNumber() const { return pageNumber_; }
  int GetPageCount() const { return int(pageTexts_.size()); }
  TTextLayout* GetPageText(int i) const { return pageTexts_[size_t(i)].get(); }
  float GetTimer() const { return timer_; }
  bool IsLastPage() const { return lastPage_; }
  const TZRHudButton& GetSkipButton() const { return skip_; }
  const TZRHudButton& GetNextButton() const { return next_; }

 private:
  using LayoutPtr = TextLayoutPtr;

  TVL_MiniGameIntro() = default;
  bool PageExists(int n) const;
  void AddPage(int n, int width);
  bool HitsButton(const TZRHudButton& button, const TPoint& point) const;
  void SetMenuHover(TZRHudButton& button, bool over);

  uint32_t lastUpdate_ = 0;
  TZRHudButton skip_, next_;
  int phase_ = kShown;
  TTextureRef background_;
  int pageNumber_ = -1;
  std::vector<LayoutPtr> pageTexts_;
  float timer_ = 0.0f;
  bool lastPage_ = false;
};
