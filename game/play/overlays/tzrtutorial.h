// TZRTutorial: the tutorial's one step at a time, a small window with a message, an optional arrow
// and optional yes and no buttons, which stays until the player does what it asks.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/render/textlayoutptr.h"
#include "core/render/ttexture.h"
#include "game/play/overlays/tzroverlayhost.h"

class TAnimatedSprite;
class TLevelTextFile;

enum ETutorialStepType : int {
  TYPE_NONE = 0,
  TYPE_CLICK_OBJ = 1,
  TYPE_INV_OBJ = 2,
  TYPE_DISGUISE = 3,
  TYPE_CASE = 4,
  TYPE_CLOSE_PLACE = 5,
  TYPE_INT_HINT = 6,
  TYPE_INT_PHONE = 7,
  TYPE_INT_PHOTO = 8,
  TYPE_SILUETE = 9,
  TYPE_PHOTO = 10,
  TYPE_TIME = 11,
  TYPE_BUG = 12,
  TYPE_ANY_CLICK = 13,
};

// The type of a name as tutorial files write it ("TYPE_CASE"); TYPE_NONE for any other text.
ETutorialStepType TutorialStepTypeFromName(const TString& name);

struct STutorialStep {
  static constexpr int kNoArrow = -100;

  int windowX = 0, windowY = 0;
  int arrowX = kNoArrow, arrowY = kNoArrow;
  float arrowAngle = 0.0f;
  ETutorialStepType type = TYPE_NONE;
  TString value;  // the event's object name (empty = any), or a TYPE_TIME step's milliseconds
  bool question = false;
};

class TZRTutorial {
 public:
  static constexpr float kFadeRate = 3.0f;
  // A step that waits for an event the game may never report (the case, the camera button) also
  // ends on a click on its window, and by itself after this long; so does a step that only a click
  // on an image can end when that image is missing.
  static constexpr uint32_t kUnreportedEventTimeoutMs = 20000;

  TZRTutorial();
  ~TZRTutorial();
  TZRTutorial(const TZRTutorial&) = delete;
  TZRTutorial& operator=(const TZRTutorial&) = delete;

  void SetHost(const TZROverlayHost& host) { host_ = host; }

  // Loader step: the texts, the images and the arrow.
  void BuildWindow();
  // Reads a tutorial file (the last valid line is the step) and shows that step.
  void Load(const TString& fileName);
  // A player action: ends the step when the type matches and the step's value is empty or the name.
  void Notify(int type, const TString& name);
  void Update(float step);
  void Draw();
  // True when the click was taken (the rest of the play field does not see it).
  bool OnMouseDown(const TPoint& point);
  bool OnMouseMove(const TPoint& point);
  void Reset();

  TString GetFileName() const { return fileName_; }
  bool IsActive() const { return active_; }
  bool IsShowing() const { return showing_; }
  float GetAlpha() const { return alpha_; }
  const STutorialStep& GetStep() const { return step_; }
  bool IsHoverYes() const { return hoverYes_; }
  bool IsHoverNo() const { return hoverNo_; }
  TTextLayout* GetMessageText() const { return messageText_.get(); }

  // The step types that end only by an event the game's panel never reports.
  static bool WaitsForUnreportedEvent(ETutorialStepType type);

 private:
  using LayoutPtr = TextLayoutPtr;

  // Replaces the step by the line's; false (the step kept) for a blank or short line.
  bool ApplyLine(const TString& line, TLevelTextFile& file);
  // Whether nothing the game does may end the current step, so that it ends by time.
  bool NeedsTimeout() const;
  bool HitsImage(const TTextureRef& image, int x, int y, const TPoint& point) const;

  STutorialStep step_;
  TString fileName_;
  bool showing_ = false;
  bool active_ = false;
  // Whether a step has been read since the level began: without one there is nothing to show.
  bool stepRead_ = false;
  float alpha_ = 0.0f;
  bool hoverYes_ = false, hoverNo_ = false;
  uint32_t startTime_ = 0;
  LayoutPtr messageText_, yesLabel_, noLabel_;
  TTextureRef windowImage_, buttonImage_, buttonImageLit_;
  std::shared_ptr<TAnimatedSprite> arrow_;
  TZROverlayHost host_;
};
