// The tutorial: reads a step from its file, shows its window (and arrow, and yes and no buttons for
// the opening question) and ends the step when the player does what it asks.
#include "game/play/overlays/tzrtutorial.h"

#include <algorithm>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tfile.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/render/ttextlayout.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/sprite/tsprite.h"
#include "game/play/text/leveltext.h"

namespace {

const TVec4 kBlack(0, 0, 0, 1);
constexpr int kCentred = TTextLayout::kHAlignCenter | TTextLayout::kVAlignCenter;
constexpr const char* kFont = "fonts/georgia.mvec";
constexpr const char* kQuestionLabel = "tut_start";
// Both widths start at the same left edge, 161 left of the window's centre (half of 322). The
// question's 212 therefore ends at 51 right of the centre, just where the yes label's box begins
// (74 - 23).
constexpr int kMessageWidth = 322, kQuestionMessageWidth = 212, kMessageHeight = 66;
// The yes and no buttons, right of the window's centre.
constexpr int kYesOffset = 74, kNoOffset = 130;
// Half of the 46 by 46 label boxes made in BuildWindow, which centres each label on its button.
constexpr int kLabelOffsetX = 23, kLabelOffsetY = 23;
constexpr int kFieldsRequired = 4;

// TutorialStepTypeFromName uses a step type's value as the index here, so the order must follow
// ETutorialStepType.
const char* const kTypeNames[] = {
    "",           "TYPE_CLICK_OBJ", "TYPE_INV_OBJ", "TYPE_DISGUISE", "TYPE_CASE",
    "TYPE_CLOSE_PLACE", "TYPE_INT_HINT", "TYPE_INT_PHONE", "TYPE_INT_PHOTO", "TYPE_SILUETE",
    "TYPE_PHOTO", "TYPE_TIME", "TYPE_BUG", "TYPE_ANY_CLICK",
};

// A position field bounded to the screen's reach, so the window's and buttons' offsets cannot overflow.
int Pixels(const TString& field, const char* what, TLevelTextFile& file) {
  int value = field.ToInt();
  const int read = value;
  if (BoundToRange(value, -kMaxFilePixels, kMaxFilePixels))
    file.Report("%s %d is outside %d..%d; taken as %d", what, read, -kMaxFilePixels, kMaxFilePixels, value);
  return value;
}

// The layouts are null before BuildWindow and after Reset; nothing is drawn then.
void DrawText(TTextLayout* text, int x, int y, float alpha) {
  if (text) text->Draw(TVec2(float(x), float(y)), kMessageHeight, 1.0f, 0, alpha, TTextTargetRef());
}

void DrawImage(const TTextureRef& image, int x, int y, float alpha) {
  if (image) image->DrawAt(float(x), float(y), alpha, 1.0f, 0.0f, 0);
}

}  // namespace

// An unknown name and "NONE" both give TYPE_NONE; ApplyLine tells them apart and reports only the
// unknown one.
ETutorialStepType TutorialStepTypeFromName(const TString& name) {
  for (int type = TYPE_CLICK_OBJ; type <= TYPE_ANY_CLICK; ++type)
    if (name == kTypeNames[type]) return ETutorialStepType(type);
  return TYPE_NONE;
}

// This only adds the timeout to a step. Notify still ends a step of these types if its event does
// come.
bool TZRTutorial::WaitsForUnreportedEvent(ETutorialStepType type) {
  return type == TYPE_CASE || type == TYPE_INT_PHOTO;
}

TZRTutorial::TZRTutorial() = default;

TZRTutorial::~TZRTutorial() { Reset(); }

// The host has to be set first, since images, labels and the arrow's animation all come from its
// hooks.
void TZRTutorial::BuildWindow() {
  windowImage_ = host_.Texture("assets/interface/tutorial/windowt");
  buttonImage_ = host_.Texture("assets/interface/tutorial/button_up");
  buttonImageLit_ = host_.Texture("assets/interface/tutorial/button_rollover");
  messageText_.reset(TTextLayout::Create("", kMessageWidth, kMessageHeight, kCentred, kFont, 18, kBlack));
  yesLabel_.reset(TTextLayout::Create(host_.Text("yes"), 46, 46, kCentred, kFont, 18, kBlack));
  noLabel_.reset(TTextLayout::Create(host_.Text("no"), 46, 46, kCentred, kFont, 18, kBlack));
  // A second call replaces the arrow, so the former sprite is told to die before its reference
  // goes.
  if (arrow_) arrow_->Die();
  arrow_ = TAnimatedSprite::Create(0);
  arrow_->SetTexture(host_.Animation("assets/interface/tutorial/arrow.xml"));
  arrow_->Play("DoAnim");
}

void TZRTutorial::Load(const TString& fileName) {
  // Each load fades in from nothing, even when the step before it was still showing.
  alpha_ = 0.0f;
  fileName_ = fileName;
  active_ = true;
  showing_ = true;
  TLevelTextFile file;
  int stepLine = 0;
  if (file.Open(fileName)) {
    TString line;
    while (!file.AtEnd()) {
      file.Next(line);
      // Each valid line replaces the step before it, so the last one in the file is the step
      // shown. stepLine keeps its number for the log.
      if (ApplyLine(line, file)) stepLine = file.LineNumber();
    }
    file.Close();
    if (!stepRead_) {
      DebugLog("%s: the tutorial file holds no step; nothing shows", fileName.CStr());
      active_ = false;
      showing_ = false;
      return;
    }
  } else if (stepRead_) {
    // stepRead_ outlives a load and is cleared only by Reset, so step_ still holds the earlier
    // step here. It then runs again from a new start time.
    DebugLog("%s: the tutorial file cannot be read; the window shows the step it showed before", fileName.CStr());
  } else {
    // With no step before it there is nothing to show: an empty window would stand in the corner.
    DebugLog("%s: the tutorial file cannot be read; no tutorial step shows", fileName.CStr());
    active_ = false;
    showing_ = false;
    return;
  }
  // Both a TYPE_TIME step and the timeout count from this moment, after the file has been read.
  startTime_ = host_.Now();
  if (!NeedsTimeout()) return;
  const TString where = stepLine > 0 ? TString::Format("%s(%d)", fileName.CStr(), stepLine) : fileName;
  DebugLog("%s: this step's event may never come (or the image to click is missing); it also ends after %u ms",
           where.CStr(), unsigned(kUnreportedEventTimeoutMs));
}

bool TZRTutorial::NeedsTimeout() const {
  if (WaitsForUnreportedEvent(step_.type)) return true;
  const bool endsOnlyByClick = step_.type == TYPE_NONE || step_.type == TYPE_DISGUISE;
  // HitsImage does not hit a null image, so a step that waits for a click could not be ended by
  // one. A question is answered on its buttons, any other step on its window, so that is the image
  // to look for.
  return endsOnlyByClick && !(step_.question ? buttonImage_ : windowImage_);
}

// Answers true only when the line became the current step. The step is built apart and assigned at
// the end, so a line with too few fields leaves the former one untouched.
bool TZRTutorial::ApplyLine(const TString& line, TLevelTextFile& file) {
  const std::vector<TString> fields = SplitString(line, ',');
  if (fields.empty()) return false;  // a blank line
  if (fields.size() < size_t(kFieldsRequired)) {
    file.Report(
        "a tutorial step needs a type, a message label, window x and window y, found %d field(s); "
        "line ignored",
        int(fields.size()));
    return false;
  }
  STutorialStep step;
  // "TYPE_TIME=3000" gives the type and the value "3000". Without "=" the value stays empty, which
  // Notify takes as a match for any name.
  const std::vector<TString> typeAndValue = SplitString(fields[0], '=');
  if (!typeAndValue.empty()) {
    step.type = TutorialStepTypeFromName(typeAndValue[0]);
    if (step.type == TYPE_NONE && typeAndValue[0] != "NONE")
      file.Report("'%s' is no step type; the step waits for its window to be clicked", typeAndValue[0].CStr());
  }
  if (typeAndValue.size() >= 2) step.value = typeAndValue[1];
  step.question = fields[1] == kQuestionLabel;
  // BuildWindow has to come before Load: the message text is set only here, and BuildWindow makes
  // it empty.
  if (messageText_) {
    messageText_->SetText(host_.Text(fields[1]));
    messageText_->SetSize(step.question ? kQuestionMessageWidth : kMessageWidth, kMessageHeight);
  }
  step.windowX = Pixels(fields[2], "window x", file);
  step.windowY = Pixels(fields[3], "window y", file);
  // The arrow's fields are optional; those left out keep the defaults of STutorialStep.
  if (fields.size() > 4) step.arrowX = Pixels(fields[4], "arrow x", file);
  if (fields.size() > 5) step.arrowY = Pixels(fields[5], "arrow y", file);
  if (fields.size() > 6) step.arrowAngle = fields[6].ToFloat();
  step_ = step;
  stepRead_ = true;
  return true;
}

// Ends the step when the type matches and the step names no object or this very one. Only showing_
// changes; Update then fades the window out and clears active_.
void TZRTutorial::Notify(int type, const TString& name) {
  if (!active_ || type != step_.type) return;
  if (step_.value.Length() == 0 || step_.value == name) showing_ = false;
}

void TZRTutorial::Update(float step) {
  if (!active_) return;
  // Unsigned subtraction stays right when the millisecond clock wraps: a start at 4294967290 and a
  // Now of 10 give 16.
  const uint32_t elapsed = host_.Now() - startTime_;
  // Both sides are widened to 64 bits so that a negative value is not turned into a huge unsigned
  // one. A value of 3000 ends the step from 3001 ms on.
  if (step_.type == TYPE_TIME && int64_t(step_.value.ToInt()) < int64_t(elapsed)) showing_ = false;
  // Only closing a close-up ends this step, and the level logic that could open one is held while
  // it shows: in a full scene it would wait for ever.
  if (showing_ && step_.type == TYPE_CLOSE_PLACE && !host_.InCloseUp()) {
    DebugLog("%s: the step waits for a close-up to be closed, but the room shown is no close-up; it ends",
             fileName_.CStr());
    showing_ = false;
  }
  // Testing showing_ first keeps the log to one line, as the step may already be fading out.
  if (showing_ && elapsed > kUnreportedEventTimeoutMs && NeedsTimeout()) {
    DebugLog("%s: nothing ended the step within %u ms; it ends", fileName_.CStr(),
             unsigned(kUnreportedEventTimeoutMs));
    showing_ = false;
  }
  if (showing_) {
    alpha_ = std::min(1.0f, alpha_ + kFadeRate * step);
    return;
  }
  alpha_ -= kFadeRate * step;
  // The step stays active while it fades and is done only when alpha_ has passed below 0.
  if (alpha_ < 0.0f) {
    alpha_ = 0.0f;
    active_ = false;
  }
}

// Builds a sprite for the test at the position and alpha that Draw uses, so what is clicked agrees
// with what is seen. A missing image is not hit.
bool TZRTutorial::HitsImage(const TTextureRef& image, int x, int y, const TPoint& point) const {
  if (!image) return false;
  const TSpriteRef probe = TSprite::Create(0, image);
  return probe->HitTest(point, TDrawParams(TVec2(float(x), float(y)), alpha_, 1.0f, 0), 1);
}

// True means the click is taken and goes no further. The types that must not take one are dealt
// with first, then the question's buttons, then the window.
bool TZRTutorial::OnMouseDown(const TPoint& point) {
  if (!active_ || host_.ConversationOpen()) return false;
  switch (step_.type) {
    case TYPE_CLOSE_PLACE:
      return false;  // reported by the rooms; only its event ends it
    case TYPE_ANY_CLICK:
      showing_ = false;
      return false;  // the click goes on to the play field
    default:
      break;
  }
  if (step_.question) {
    int flag = -1;
    if (HitsImage(buttonImage_, step_.windowX + kYesOffset, step_.windowY, point))
      flag = 1;
    else if (HitsImage(buttonImage_, step_.windowX + kNoOffset, step_.windowY, point))
      flag = 0;
    // A click beside both buttons leaves the question open and is not taken, even on the window
    // itself.
    if (flag < 0) return false;
    host_.SetTutorialFlag(flag);
    showing_ = false;
    return true;
  }
  // This holds for the types that wait for an event as well: a click on the window of a
  // TYPE_CLICK_OBJ step ends it too.
  if (!HitsImage(windowImage_, step_.windowX, step_.windowY, point)) return false;
  showing_ = false;
  return true;
}

bool TZRTutorial::OnMouseMove(const TPoint& point) {
  if (!active_ || host_.ConversationOpen()) return false;
  // The flags are set for each type of step, but Draw looks at them only for a question.
  hoverYes_ = HitsImage(buttonImage_, step_.windowX + kYesOffset, step_.windowY, point);
  hoverNo_ = HitsImage(buttonImage_, step_.windowX + kNoOffset, step_.windowY, point);
  return false;
}

void TZRTutorial::Draw() {
  if (!active_) return;
  End2dGuard block(TRenderer::Get()->Begin2d());
  const int x = step_.windowX, y = step_.windowY;
  DrawImage(windowImage_, x, y, alpha_);
  // Images are placed by their centre and texts by their top left corner, hence the half sizes
  // taken off.
  DrawText(messageText_.get(), x - kMessageWidth / 2, y - kMessageHeight / 2, alpha_);
  if (step_.question) {
    DrawImage(hoverYes_ ? buttonImageLit_ : buttonImage_, x + kYesOffset, y, alpha_);
    DrawImage(hoverNo_ ? buttonImageLit_ : buttonImage_, x + kNoOffset, y, alpha_);
    DrawText(yesLabel_.get(), x + kYesOffset - kLabelOffsetX, y - kLabelOffsetY, alpha_);
    DrawText(noLabel_.get(), x + kNoOffset - kLabelOffsetX, y - kLabelOffsetY, alpha_);
  }
  // Either coordinate at kNoArrow is enough to hide the arrow.
  if (arrow_ && step_.arrowX != STutorialStep::kNoArrow && step_.arrowY != STutorialStep::kNoArrow) {
    TDrawParams params(TVec2(float(step_.arrowX), float(step_.arrowY)), alpha_, 1.0f, 0);
    if (step_.arrowAngle != 0.0f) params.transform.Rotate(step_.arrowAngle);
    arrow_->Draw(params, -1);
  }
}

// Also run by the destructor. The layouts and the arrow go, so BuildWindow is needed again before
// the next Load.
void TZRTutorial::Reset() {
  messageText_.reset();
  yesLabel_.reset();
  noLabel_.reset();
  if (arrow_) arrow_->Die();
  arrow_.reset();
  active_ = false;
  // Without this, a later file that cannot be read would bring back the step from before the
  // reset.
  stepRead_ = false;
}
