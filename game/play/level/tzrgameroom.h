// TZRGameRoom: one room of the running level, a full scene or a close-up over its back room, read
// from six lines of "level.cfg"; draws itself with its objects, darkness, frame, flash and hint.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/base/tstring.h"
#include "game/play/level/lightsquare.h"

class TTexture;
class TAnimatedSprite;
class TZRLevel;
class TLevelTextFile;

// The four black rectangles around the light of a dark room, the light's square, its size and the
// pointer x it is centred on (limited to the play field). A mask of width 0 gives no light square.
struct SDarknessLayout {
  using SBox = SLightSquare::SBox;
  std::array<SBox, 4> shade{};
  SBox light{};
  int lightSize = 0;  // the side of the lit square
  int pointerX = 0;
  bool hasLight = false;
};
SDarknessLayout ComputeDarkness(int pointerX, int pointerY, int maskWidth);
// The shade of a dark room as it is drawn: the screen outside the light's square, in pieces of a
// fixed grid of blocks (a block the light does not reach is one piece, the same wherever the light is),
// together exactly the pixels of the layout's four rectangles.
std::vector<SDarknessLayout::SBox> ShadePieces(const SDarknessLayout& layout);

class TZRGameRoom {
 public:
  static constexpr int kCloseButtonX = 682;
  static constexpr int kCloseButtonY = 114;
  // The hint's ring stays on show this long (fading over its last part only, so fully for more
  // than two seconds), held on its middle frames once its animation has played; clicks are still
  // held only while the animation plays its first half.
  static constexpr uint32_t kHintShownMs = 2500;
  static constexpr uint32_t kHintHeldFrameMs = 90;
  static constexpr uint32_t kHintFadeMs = 300;
  // How dark a room is: lit, dark but for the light around the pointer, or wholly dark.
  enum EDarkness : uint8_t { kLit = 0, kLightAtPointer = 1, kAllDark = 2 };

  explicit TZRGameRoom(TZRLevel& level) : level_(level) {}
  ~TZRGameRoom();

  // Reads one record; false when the name line was the end of the file (no room).
  bool Load(TLevelTextFile& file);
  void Enter();
  // True for a wrong click.
  bool OnClick(int x, int y);
  void OnMouseMove(int x, int y);
  void Draw(float opacity);
  void DrawWithEffects();
  void ShowHint(int x, int y);
  void Flash();
  void SwitchToPendingRoom();
  bool IsHintBlocking() const;
  // Whether the room's picture, as drawn now, hides the whole play field under it (an opaque
  // background over all of it, neither panned nor zoomed).
  bool CoversField() const;
  void Release();

  bool IsCloseUp() const { return closeUp_; }
  const TString& Name() const { return name_; }
  const TString& BackLocation() const { return backLocation_; }
  const TString& Music() const { return music_; }
  const TString& Ambience() const { return ambience_; }
  const TString& BackgroundName() const { return backgroundName_; }
  uint8_t Darkness() const { return darkness_; }
  void SetDarkness(uint8_t value) { darkness_ = value; }
  bool CloseButtonLit() const { return closeLit_; }
  void SetPointer(int x, int y) { pointerX_ = x; pointerY_ = y; }
  int PointerX() const { return pointerX_; }
  int PointerY() const { return pointerY_; }
  void SetPan(int x, int y) { panX_ = x; panY_ = y; }
  int PanX() const { return panX_; }
  int PanY() const { return panY_; }
  void SetZoom(float zoom) { zoom_ = zoom; }
  float Zoom() const { return zoom_; }
  int HintX() const { return hintX_; }
  int HintY() const { return hintY_; }
  // Tests set these when they need sized images.
  std::shared_ptr<TTexture> lightMask;
  std::shared_ptr<TTexture> glowMask;

 private:
  // The rooms whose drawing is under way, this one's front room first; a back room already among
  // them is not drawn again, so two close-ups naming each other draw each other once.
  struct SDrawChain {
    const TZRGameRoom* room;
    const SDrawChain* front;
    bool Holds(const TZRGameRoom* other) const;
  };
  void DrawAt(float opacity, const SDrawChain* front);
  void DrawDarkness(float opacity);
  void DrawBackRoom(TZRGameRoom& back, float opacity, const SDrawChain& chain);
  void DrawHint();

  TZRLevel& level_;
  TString name_;
  bool closeUp_ = false;
  int hintX_ = 0, hintY_ = 0;
  uint32_t hintStart_ = 0;
  bool hintHeld_ = false;
  bool closeLit_ = false;
  uint8_t darkness_ = 0;
  TString backLocation_;
  TString music_;
  TString ambience_;
  TString backgroundName_;
  int pointerX_ = 0, pointerY_ = 0;
  std::shared_ptr<TTexture> background_;
  std::shared_ptr<TTexture> closeImage_;
  std::shared_ptr<TTexture> windowFrame_;
  std::shared_ptr<TTexture> black_;
  int panX_ = 0, panY_ = 0;
  float zoom_ = 1.0f;
  std::shared_ptr<TAnimatedSprite> flash_;
  std::shared_ptr<TAnimatedSprite> hint_;
};
