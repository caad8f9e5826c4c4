// The conversation panel: pages and steps shown one after the other, each faded in and out, with the
// Next button that leads on.
#include "game/play/overlays/tzrdialog.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/debuglog.h"
#include "core/render/tblendmode.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tsprite.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

namespace {

const TVec4 kBlack(0, 0, 0, 1);
constexpr int kCentred = TTextLayout::kHAlignCenter | TTextLayout::kVAlignCenter;
constexpr int kRightCentred = TTextLayout::kHAlignRight | TTextLayout::kVAlignCenter;
constexpr const char* kSpeechFont = "fonts/mcorsiva.mvec";
constexpr const char* kLabelFont = "fonts/arial.mvec";

// The play field's centre, where the backdrop and full-scene pictures sit, and the edge a portrait
// on the right ends at: one pixel past the field's last column.
constexpr float kFieldCentreX = float(kPlayFieldCentreX), kFieldCentreY = float(kPlayFieldCentreY);
constexpr int kFieldRight = kPlayFieldWidth + 1;
constexpr float kBackdropAlpha = 0.5f;
// Where a speaker's window starts: its left side, and the top of the upper window.
constexpr int kLeftBase = 300, kRightBase = 90;
constexpr int kUpperTop = 20;
constexpr int kLowerBottom = 748;

TDrawParams At(float x, float y, float alpha) { return TDrawParams(TVec2(x, y), alpha, 1.0f, 0); }

// Draws an image with its top-left corner at (x, y).
void DrawFromCorner(const TTextureRef& image, int x, int y, float alpha) {
  if (!image) return;
  image->DrawAt(float(x) + float(image->GetWidth()) / 2.0f, float(y) + float(image->GetHeight()) / 2.0f, alpha, 1.0f,
                0.0f, 0);
}

void DrawText(TTextLayout* text, int x, int y, int limit, float alpha) {
  if (!text) return;
  text->Draw(TVec2(float(x), float(y)), static_cast<unsigned int>(limit), 1.0f, 0, alpha, TTextTargetRef());
}

int Width(const TTextureRef& image) { return image ? image->GetWidth() : 0; }
int Height(const TTextureRef& image) { return image ? image->GetHeight() : 0; }

}  // namespace

TZRDialog::TZRDialog() = default;

TZRDialog::~TZRDialog() { Clear(); }

void TZRDialog::BuildWindow() {
  upperText_.reset(TTextLayout::Create("", 445, 96, kCentred, kSpeechFont, 24, kBlack));
  lowerText_.reset(TTextLayout::Create("", 445, 96, kCentred, kSpeechFont, 24, kBlack));
  windowImage_ = host_.Texture("imagesdialog/window");
  const TString caption = host_.Text("next_dialog");
  nextLabel_.reset(TTextLayout::Create(TString("<font color=\"624A34\"><b>") + caption + "</b></font>", 100, 40,
                                       kRightCentred, kLabelFont, 15, kBlack));
  nextLabelLit_.reset(TTextLayout::Create(
      TString("<font color=\"624A34\"><outline size=\"1\" color=\"FEFED8\"><b>") + caption + "</b></outline></font>",
      100, 40, kRightCentred, kLabelFont, 15, kBlack));
  nextImage_ = host_.Texture("imagesdialog/next2");
  nextImageLit_ = host_.Texture("imagesdialog/next");
  backdropImage_ = host_.Texture("assets/interface/black");
  for (LayoutPtr& text : phraseTexts_) text.reset(TTextLayout::Create("", 50, 50, kCentred, kSpeechFont, 24, kBlack));
  form_ = kTextForm;
}

void TZRDialog::StartDialog(const TString& fileName, int firstIndex, bool instant) {
  fileName_ = fileName;
  alpha_ = 0.0f;
  hover_ = false;
  open_ = true;
  index_ = firstIndex - 1;
  if (instant) alpha_ = 1.0f;
  const std::vector<TString> pieces = SplitString(fileName, '.');
  if (pieces.size() >= 2 && pieces[1] == "xml") {
    form_ = kXmlForm;
    LoadXml(fileName);
  } else {
    form_ = kTextForm;
    LoadText(fileName);
  }
  // Without a page the panel closes at once and the level goes on; a mistyped name is said here.
  if (ItemCount() == 0)
    DebugLog("%s: the conversation has no %s (the file is missing or holds none); nothing is shown", fileName.CStr(),
             form_ == kXmlForm ? "page" : "step");
  Advance();
}

size_t TZRDialog::ItemCount() const { return form_ == kXmlForm ? pages_.size() : lines_.size(); }

void TZRDialog::Advance() {
  if (form_ == kXmlForm)
    AdvanceXml();
  else
    AdvanceText();
}

void TZRDialog::AdvanceXml() {
  if (index_ + 1 < 0 || size_t(index_ + 1) >= pages_.size()) {
    open_ = false;
    return;
  }
  opening_ = true;
  ++index_;
  nextState_ = kNextHidden;
  const SDialogPage& page = pages_[size_t(index_)];
  const size_t shown = std::min(page.phrases.size(), size_t(kMaxPhrases));
  for (size_t k = 0; k < shown; ++k) {
    TTextLayout* text = phraseTexts_[k].get();
    if (!text) continue;
    text->SetText(host_.Text(page.phrases[k].id));
    text->SetSize(page.phrases[k].w, page.phrases[k].h);
  }
  nextX_ = page.nextX;
  nextY_ = page.nextY;
}

void TZRDialog::AdvanceText() {
  if (index_ + 1 < 0 || size_t(index_ + 1) >= lines_.size()) {
    open_ = false;
    return;
  }
  ++index_;
  opening_ = true;
  SDialogLine& line = lines_[size_t(index_)];
  if (upperText_) upperText_->SetText(line.upper.label.Length() ? host_.Text(line.upper.label) : TString(""));
  if (lowerText_) lowerText_->SetText(line.lower.label.Length() ? host_.Text(line.lower.label) : TString(""));
  line.lower.alpha = 0.0f;
  nextState_ = kNextShown;
  const bool lowerSpeaks = line.lower.label.Length() > 0;
  const bool left = lowerSpeaks ? line.lower.left : line.upper.left;
  nextX_ = Width(windowImage_) + (left ? kLeftBase : kRightBase) - Width(nextImage_) - 8;
  nextY_ = lowerSpeaks ? 740 - Height(nextImage_) : Height(windowImage_) + 12 - Height(nextImage_);
}

void TZRDialog::Update(float step) {
  if (!open_ || index_ < 0 || size_t(index_) >= ItemCount()) return;
  const float change = kFadeRate * step;
  if (form_ == kXmlForm) {
    if (opening_) {
      alpha_ += change;
      if (alpha_ > 1.0f) {
        alpha_ = 1.0f;
        nextState_ = kNextShown;
      }
      return;
    }
  } else {
    SDialogSpeech& lower = lines_[size_t(index_)].lower;
    if (opening_) {
      alpha_ = std::min(1.0f, alpha_ + change);
      lower.alpha = std::min(1.0f, lower.alpha + change);
      return;
    }
    lower.alpha -= change;
  }
  alpha_ -= change;
  if (alpha_ < 0.0f) {
    alpha_ = 0.0f;
    Advance();
  }
}

bool TZRDialog::HitsNext(const TPoint& point) const {
  return std::abs(point.x - nextX_) < kNextHitHalfWidth && std::abs(point.y - nextY_) < kNextHitHalfHeight;
}

bool TZRDialog::OnMouseMove(const TPoint& point) {
  if (!open_) return false;
  host_.SelectCursor(kCursorDefault);
  hover_ = HitsNext(point);
  return false;
}

bool TZRDialog::OnMouseDown(const TPoint& point) {
  if (ItemCount() == 0 || alpha_ != 1.0f || nextState_ != kNextShown || !open_ || !HitsNext(point)) return false;
  host_.PlayEffect("assets/audio/sfx/next.ogg");
  opening_ = false;
  StopPageSounds();
  return false;
}

void TZRDialog::StopPageSounds() {
  if (index_ < 0 || size_t(index_) >= ItemCount()) return;
  auto stop = [this](TZRSoundId& sound) {
    if (sound == kNoSound) return;
    host_.StopSound(sound);
    sound = kNoSound;
  };
  if (form_ == kXmlForm) {
    for (SDialogPhrase& phrase : pages_[size_t(index_)].phrases) stop(phrase.sound);
  } else {
    stop(lines_[size_t(index_)].upper.sound);
    stop(lines_[size_t(index_)].lower.sound);
  }
}

float TZRDialog::BackdropAlpha() const {
  const int last = int(ItemCount()) - 1;
  const bool fadingFirstIn = index_ == 0 && opening_;
  const bool fadingLastOut = index_ == last && !opening_;
  return fadingFirstIn || fadingLastOut ? kBackdropAlpha * alpha_ : kBackdropAlpha;
}

TTextLayout* TZRDialog::GetPhraseText(int k) const {
  return k >= 0 && k < kMaxPhrases ? phraseTexts_[k].get() : nullptr;
}

void TZRDialog::Draw() {
  if (!open_ || index_ < 0 || size_t(index_) >= ItemCount()) return;
  TRenderer* renderer = TRenderer::Get();
  End2dGuard block(renderer->Begin2d());
  if (backdropImage_) backdropImage_->DrawAt(kFieldCentreX, kFieldCentreY, BackdropAlpha(), kBlackCoverScale, 0.0f, 0);
  renderer->SetBlendMode(kBlendNormal);
  if (form_ == kXmlForm) {
    DrawXmlPage();
  } else {
    const SDialogLine& line = lines_[size_t(index_)];
    DrawSpeech(line.upper, true, alpha_);
    DrawSpeech(line.lower, false, line.lower.alpha);
  }
  if (nextState_ == kNextShown) {
    if (hover_) {
      DrawText(nextLabelLit_.get(), nextX_ - 101, nextY_ - 10, 40, alpha_);
      DrawFromCorner(nextImageLit_, nextX_, nextY_, alpha_);
    } else {
      DrawText(nextLabel_.get(), nextX_ - 102, nextY_ - 10, 40, alpha_);
      DrawFromCorner(nextImage_, nextX_, nextY_, alpha_);
    }
  }
}

void TZRDialog::DrawXmlPage() {
  const SDialogPage& page = pages_[size_t(index_)];
  const size_t shown = std::min(page.phrases.size(), size_t(kMaxPhrases));
  for (size_t k = 0; k < shown; ++k) {
    const SDialogPhrase& phrase = page.phrases[k];
    TTextLayout* text = phraseTexts_[k].get();
    auto drawText = [&] {
      if (text && text->GetText().Length())
        DrawText(text, phrase.x - phrase.w / 2, phrase.y - phrase.h / 2, phrase.h, alpha_);
    };
    const int count = int(phrase.pictures.size());
    for (int j = 0; j < count; ++j) {
      if (j == phrase.textprior) drawText();
      const SDialogObject& picture = phrase.pictures[size_t(j)];
      if (picture.sprite)
        picture.sprite->Draw(At(float(phrase.x + picture.x), float(phrase.y + picture.y), alpha_), -1);
    }
    if (phrase.textprior >= count) drawText();
  }
}

void TZRDialog::DrawSpeech(const SDialogSpeech& speech, bool upper, float alpha) {
  if (speech.portrait) {
    const TRect bounds = speech.portrait->GetRect(At(0, 0, 1.0f));
    const int x = speech.left ? bounds.right : kFieldRight - bounds.right;
    const int y = upper ? -bounds.top : kPlayFieldHeight - bounds.bottom;
    speech.portrait->Draw(At(float(x), float(y), alpha), -1);
  }
  if (speech.picture) speech.picture->Draw(At(kFieldCentreX, kFieldCentreY, alpha), -1);
  TTextLayout* text = upper ? upperText_.get() : lowerText_.get();
  if (!text || !text->GetText().Length()) return;
  const int base = speech.left ? kLeftBase : kRightBase;
  const int height = Height(windowImage_);
  const int top = upper ? kUpperTop : kLowerBottom - height;
  DrawFromCorner(windowImage_, base, top, alpha);
  DrawText(text, base + 8, top, upper ? height - 20 : 2 * height - kLowerBottom, alpha);
}

void TZRDialog::Reset() {
  upperText_.reset();
  lowerText_.reset();
  nextLabel_.reset();
  nextLabelLit_.reset();
  for (LayoutPtr& text : phraseTexts_) text.reset();
  preloaded_.clear();
  alpha_ = 0.0f;
  Clear();
}

void TZRDialog::Clear() {
  lines_.clear();
  index_ = -1;
  open_ = false;
  ClearPages();
}

void TZRDialog::ClearPages() {
  for (SDialogPage& page : pages_)
    for (SDialogPhrase& phrase : page.phrases)
      for (SDialogObject& picture : phrase.pictures)
        if (auto animated = std::dynamic_pointer_cast<TAnimatedSprite>(picture.sprite)) animated->Die();
  pages_.clear();
}
