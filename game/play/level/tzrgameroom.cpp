// TZRGameRoom: one room of the running level: its record, entering, clicks, pointer and drawing.
#include "game/play/level/tzrgameroom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/render/tblendmode.h"
#include "core/render/tdrawparams.h"
#include "core/render/texturename.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedsprite.h"
#include "game/play/level/tzrgameinventory.h"
#include "game/play/level/tzrgameroommanager.h"
#include "game/play/level/tzrlevel.h"
#include "game/play/overlays/tzrtutorial.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

namespace {

constexpr int kCloseUpCentreX = 414;
constexpr int kCloseUpCentreY = 384;
constexpr float kShadeOpacity = 0.85f;
constexpr float kGlowOpacity = 0.9f;
// The side of the shade's blocks, a fixed grid over the screen; a block the light reaches is cut in
// quarters, and they in quarters again, down to kShadeTile a side.
constexpr int kShadeBlock = 128;
constexpr int kShadeTile = 32;

using SBox = SDarknessLayout::SBox;

void DrawStretched(const std::shared_ptr<TTexture>& texture, const SBox& rect, float opacity)
{
  if (!texture || rect.w <= 0 || rect.h <= 0) return;
  const int w = texture->GetWidth(), h = texture->GetHeight();
  if (w <= 0 || h <= 0) return;
  TDrawParams params(TVec2(rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f), opacity, 1.0f, 0);
  params.transform.Scale(float(rect.w) / float(w), float(rect.h) / float(h));
  texture->Draw(params);
}

void DrawCentred(const std::shared_ptr<TTexture>& texture, float x, float y, float opacity, float scale)
{
  if (texture) texture->DrawAt(x, y, opacity, scale, 0.0f, 0);
}

std::shared_ptr<TAnimatedSprite> MakeAnimation(TZRLevel& level, const char* file)
{
  return std::dynamic_pointer_cast<TAnimatedSprite>(
      CallHook(level.Host().makeSprite, int(kSpriteAnimation), TString(file)));
}

// The shade of the square at (x, y) of the given side (cut at the screen's edges) in pieces: the square
// whole where the light does not reach it, else its quarters in turn, and a tile the light reaches as
// the parts of it above, beside and below the light.
void AddShade(const SBox& light, int x, int y, int side, std::vector<SBox>& pieces)
{
  if (x >= kLogicalWidth || y >= kLogicalHeight) return;
  const int right = std::min(x + side, kLogicalWidth), bottom = std::min(y + side, kLogicalHeight);
  const int left = std::max(x, light.x), top = std::max(y, light.y);
  const int litRight = std::min(right, light.x + light.w), litBottom = std::min(bottom, light.y + light.h);
  if (left >= litRight || top >= litBottom) {
    pieces.push_back(SBox{x, y, right - x, bottom - y});
    return;
  }
  if (side > kShadeTile) {
    const int half = side / 2;
    for (const int dy : {0, half})
      for (const int dx : {0, half}) AddShade(light, x + dx, y + dy, half, pieces);
    return;
  }
  const SBox parts[4] = {{x, y, right - x, top - y},
                         {x, top, left - x, litBottom - top},
                         {litRight, top, right - litRight, litBottom - top},
                         {x, litBottom, right - x, bottom - litBottom}};
  for (const SBox& part : parts)
    if (part.w > 0 && part.h > 0) pieces.push_back(part);
}

}  // namespace

SDarknessLayout ComputeDarkness(int pointerX, int pointerY, int maskWidth)
{
  SDarknessLayout layout;
  const int px = std::min(pointerX, kPlayFieldWidth);
  const int py = pointerY;
  layout.pointerX = px;
  if (maskWidth <= 0) {
    // Without a light mask the room is simply dark.
    layout.shade[0] = SBox{0, 0, kLogicalWidth, kLogicalHeight};
    return layout;
  }
  // The light is 1.9 mask widths across with the pointer at the top of the screen and 1.4 at its foot.
  const float widths = float(kLogicalHeight - py) * 0.5f / float(kLogicalHeight) + 1.4f;
  const SLightSquare square = LightSquareAround(px, py, maskWidth, widths);
  layout.lightSize = square.side;
  layout.hasLight = true;
  layout.shade = square.dark;
  layout.light = square.light;
  return layout;
}

std::vector<SBox> ShadePieces(const SDarknessLayout& layout)
{
  std::vector<SBox> pieces;
  if (!layout.hasLight) {
    for (const SBox& box : layout.shade)
      if (box.w > 0 && box.h > 0) pieces.push_back(box);
    return pieces;
  }
  // The display draws again only the tiles whose draws changed: drawn as four rectangles that follow
  // the light, the shade would change everywhere each time the light moves. Blocks of a fixed grid stay
  // the same draws wherever the light is until it reaches them; a block it reaches is cut finer, so
  // that less of it changes around the light than a whole block would. Each draw costs the frame its
  // making and matching, however small: the blocks the light leaves alone are the most of the screen,
  // and larger ones are fewer draws.
  pieces.reserve(128);
  for (int y = 0; y < kLogicalHeight; y += kShadeBlock)
    for (int x = 0; x < kLogicalWidth; x += kShadeBlock) AddShade(layout.light, x, y, kShadeBlock, pieces);
  return pieces;
}

TZRGameRoom::~TZRGameRoom() { Release(); }

bool TZRGameRoom::Load(TLevelTextFile& file)
{
  closeLit_ = false;
  closeImage_ = level_.LoadTexture("assets/interface/close");
  lightMask = level_.LoadTexture("assets/interface/mask2");
  glowMask = level_.LoadTexture("assets/interface/mask3");
  windowFrame_ = level_.LoadTexture("assets/interface/window");
  black_ = level_.LoadTexture("assets/interface/black2");
  const bool named = file.Next(name_);
  file.Next(backgroundName_);
  if (backgroundName_.Length() > 0) background_ = level_.LoadTexture(backgroundName_);
  if (named && backgroundName_.Length() == 0)
    file.Report("room '%s' names no picture; it is drawn black", name_.CStr());
  else if (named && !TextureSourceExists(backgroundName_))
    file.Report("the picture '%s' of room '%s' does not exist; the room is drawn black", backgroundName_.CStr(),
                name_.CStr());
  file.Next(backLocation_);
  file.Next(music_);
  file.Next(ambience_);
  TString ignored;
  file.Next(ignored);
  closeUp_ = backLocation_.Length() > 0;
  darkness_ = 0;
  flash_ = MakeAnimation(level_, "assets/locations/common/anims/flash.xml");
  hint_ = MakeAnimation(level_, "interface/hint.xml");
  zoom_ = 1.0f;
  panX_ = panY_ = 0;
  return named || name_.Length() > 0;
}

void TZRGameRoom::Enter()
{
  SPlayHost& host = level_.Host();
  if (music_.Length() > 0) CallHook(host.playMusic, music_, 1);
  if (ambience_.Length() > 0) CallHook(host.playAmbience, ambience_, 1);
}

bool TZRGameRoom::OnClick(int x, int y)
{
  TZRGameRoomManager* rooms = level_.Rooms();
  if (closeLit_) {
    level_.Notify(TYPE_CLOSE_PLACE);
    if (backLocation_.Length() > 0) {
      closeLit_ = false;
      if (rooms) rooms->SwitchToRoomByName(backLocation_, false);
    }
    return false;
  }
  if (level_.PanelState() == kPhoneState) return false;
  const int r = level_.Logic().EvaluateClick(level_.Objects().HitTest(x, y, name_));
  if (r == kClickIgnored) return false;
  level_.RecordClick(level_.Now());
  level_.AddStat("NumofClicks", 1);
  level_.AddStat(r == kClickCorrect ? "CorrectClicks" : "IncorrectClicks", 1);
  if (r == kClickWrong) {
    CallHook(level_.Host().playEffect, TString("audio/sfx/error.ogg"));
    return true;
  }
  return false;
}

void TZRGameRoom::OnMouseMove(int x, int y)
{
  pointerX_ = x;
  pointerY_ = y;
  closeLit_ = closeUp_ && std::abs(kCloseButtonX - x) < 25 && std::abs(kCloseButtonY - y) < 20;
  const int state = level_.PanelState();
  if (state == kCameraState || state == kPhoneState || x >= kPlayFieldWidth) return;
  SPlayHost& host = level_.Host();
  TZRGameInventory* inventory = level_.Inventory();
  if (inventory && inventory->GetSelectedItem()) {
    CallHook(host.selectCursor, kCursorItem);
    return;
  }
  int slot = kCursorDefault;
  if (const SSceneObject* object = level_.Objects().HitTest(x, y, name_))
    for (const SObjectAction& action : object->mouseClick) {
      const STask* task = level_.Logic().TaskOrNull(action.taskIndex);
      if (!task || task->state != kTaskArmed) continue;
      switch (task->type) {
        case kTaskSwitchRoom:
        case kTaskQuitLevel:
          slot = kCursorSwitch;
          break;
        case kTaskSwitchPlace:
          slot = kCursorPlace;
          break;
        case kTaskStartDialog:
          slot = kCursorTalk;
          break;
        case kTaskUse:
          slot = kCursorUse;
          break;
        default:
          break;
      }
    }
  CallHook(host.selectCursor, slot);
}

bool TZRGameRoom::SDrawChain::Holds(const TZRGameRoom* other) const
{
  for (const SDrawChain* link = this; link; link = link->front)
    if (link->room == other) return true;
  return false;
}

void TZRGameRoom::Draw(float opacity) { DrawAt(opacity, nullptr); }

void TZRGameRoom::DrawAt(float opacity, const SDrawChain* front)
{
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  TZRGameRoomManager* rooms = level_.Rooms();
  const SDrawChain chain{this, front};
  if (closeUp_ && rooms) {
    TZRGameRoom* back = rooms->FindRoom(backLocation_);
    if (back && !chain.Holds(back)) DrawBackRoom(*back, opacity, chain);
  }
  // A close-up leaving by a zoom keeps its picture inside its frame: the picture grows with its
  // objects about the click and what goes past the frame's opening is not drawn over the room behind.
  // (Clip rectangles are in screen pixels, the room in the play field's; without a clip in force
  // there is nothing to narrow.)
  const bool frameClip = closeUp_ && background_ && (panX_ != 0 || panY_ != 0 || zoom_ != 1.0f) &&
                         !renderer->GetClipRect().IsEmpty();
  if (frameClip) {
    const TRect field = renderer->GetViewport();
    TRect opening(field.left + kCloseUpCentreX - background_->GetWidth() / 2,
                  field.top + kCloseUpCentreY - background_->GetHeight() / 2, 0, 0);
    opening.right = opening.left + background_->GetWidth();
    opening.bottom = opening.top + background_->GetHeight();
    TRect clip;
    clip.Intersect(renderer->GetClipRect(), opening);
    renderer->PushClipRect(clip);
  }
  {
    End2dGuard block;
    if (background_) {
      if (closeUp_)
        DrawCentred(background_, float(kCloseUpCentreX + panX_), float(kCloseUpCentreY + panY_), opacity, zoom_);
      else
        DrawCentred(background_, panX_ + background_->GetWidth() / 2.0f, panY_ + background_->GetHeight() / 2.0f,
                    opacity, zoom_);
    }
  }
  level_.Objects().Draw(name_, opacity);
  if (frameClip) renderer->PopClipRect();
  {
    End2dGuard block;
    DrawDarkness(opacity);
    renderer->SetBlendMode(kBlendNormal);
    level_.Objects().DrawDoor(opacity);
    if (closeUp_) {
      if (windowFrame_)
        DrawCentred(windowFrame_, windowFrame_->GetWidth() / 2.0f, windowFrame_->GetHeight() / 2.0f, opacity, 1.0f);
      if (closeLit_) DrawCentred(closeImage_, float(kCloseButtonX), float(kCloseButtonY), opacity, 1.0f);
    }
  }
}

void TZRGameRoom::DrawBackRoom(TZRGameRoom& back, float opacity, const SDrawChain& chain)
{
  TRenderer* renderer = TRenderer::Peek();
  const TRect clip = renderer->GetClipRect();
  // An opaque close-up shown whole at its place hides the room behind it inside its opening: the room
  // is drawn around the opening only, so that what changes inside (a light, an effect) does not have
  // the room under it drawn again. Without a clip in force there is nothing to narrow.
  const bool hides = background_ && !background_->HasAlpha() && background_->GetWidth() % 2 == 0 &&
                     background_->GetHeight() % 2 == 0 && opacity == 1.0f && panX_ == 0 && panY_ == 0 &&
                     zoom_ == 1.0f && !clip.IsEmpty();
  if (!hides) {
    back.DrawAt(1.0f, &chain);
    return;
  }
  const TRect field = renderer->GetViewport();
  const int left = field.left + kCloseUpCentreX - background_->GetWidth() / 2;
  const int top = field.top + kCloseUpCentreY - background_->GetHeight() / 2;
  const int right = left + background_->GetWidth(), bottom = top + background_->GetHeight();
  const TRect around[4] = {TRect(clip.left, clip.top, clip.right, top), TRect(clip.left, bottom, clip.right, clip.bottom),
                           TRect(clip.left, top, left, bottom), TRect(right, top, clip.right, bottom)};
  for (const TRect& piece : around) {
    TRect part;
    part.Intersect(clip, piece);
    if (part.IsEmpty()) continue;
    renderer->PushClipRect(part);
    back.DrawAt(1.0f, &chain);
    renderer->PopClipRect();
  }
}

void TZRGameRoom::DrawDarkness(float opacity)
{
  if (darkness_ == kAllDark) {
    DrawStretched(black_, SBox{0, 0, kLogicalWidth, kLogicalHeight}, kShadeOpacity * opacity);
    return;
  }
  if (darkness_ != kLightAtPointer) return;
  const int maskWidth = lightMask ? lightMask->GetWidth() : 0;
  const SDarknessLayout layout = ComputeDarkness(pointerX_, pointerY_, maskWidth);
  pointerX_ = layout.pointerX;
  for (const SBox& rect : ShadePieces(layout)) DrawStretched(black_, rect, kShadeOpacity * opacity);
  if (!layout.hasLight) return;
  const float scale = float(layout.lightSize) / float(maskWidth);
  TRenderer* renderer = TRenderer::Peek();
  renderer->SetBlendMode(kBlendAdditiveAlpha);
  DrawCentred(glowMask, float(pointerX_), float(pointerY_), kGlowOpacity, scale);
  renderer->SetBlendMode(kBlendNormal);
  // The mask's edge is fully dark; at the shade's opacity it meets the shade without a seam.
  DrawCentred(lightMask, float(pointerX_), float(pointerY_), kShadeOpacity * opacity, scale);
}

void TZRGameRoom::DrawWithEffects()
{
  Draw(1.0f);
  if (!TRenderer::Peek()) return;
  End2dGuard block;
  const TDrawParams origin(TVec2(0, 0), 1.0f, 1.0f, 0);
  if (flash_ && flash_->IsPlaying(-1)) flash_->Draw(origin, -1);
  DrawHint();
}

void TZRGameRoom::DrawHint()
{
  if (!hint_) return;
  const TVec2 at(static_cast<float>(hintX_), static_cast<float>(hintY_));
  if (hint_->IsPlaying(-1)) {
    hint_->Draw(TDrawParams(at, 1.0f, 1.0f, 0), -1);
    return;
  }
  if (!hintHeld_) return;
  const uint32_t elapsed = level_.Now() - hintStart_;
  if (elapsed >= kHintShownMs) {
    hintHeld_ = false;
    return;
  }
  // A quick animation has played out long before a player who looked away looks back: its ring is
  // held, going back and forth over its middle frames (the fullest), and fades at the end.
  const int count = hint_->GetFrameCount();
  if (count <= 0) return;
  const int first = count / 4;
  const int span = std::max(1, count - 1 - count / 4 - first);
  const int step = static_cast<int>(elapsed / kHintHeldFrameMs) % (2 * span);
  hint_->SetCurrentFrame(std::min(count - 1, first + (step < span ? step : 2 * span - step)));
  const uint32_t left = kHintShownMs - elapsed;
  const float alpha = left < kHintFadeMs ? float(left) / float(kHintFadeMs) : 1.0f;
  hint_->Draw(TDrawParams(at, alpha, 1.0f, 0), -1);
}

void TZRGameRoom::ShowHint(int x, int y)
{
  hintX_ = x;
  hintY_ = y;
  hintStart_ = level_.Now();
  hintHeld_ = true;
  if (hint_) hint_->Play("DoAnim");
}

void TZRGameRoom::Flash()
{
  if (flash_) flash_->Play("DoAnim");
}

void TZRGameRoom::SwitchToPendingRoom()
{
  if (backLocation_.Length() == 0) return;
  closeLit_ = false;
  if (TZRGameRoomManager* rooms = level_.Rooms()) rooms->SwitchToRoomByName(backLocation_, false);
}

bool TZRGameRoom::IsHintBlocking() const
{
  if (!hint_ || !hint_->IsPlaying(-1)) return false;
  return hint_->GetCurrentFrame() < hint_->GetFrameCount() / 2;
}

bool TZRGameRoom::CoversField() const
{
  return !closeUp_ && background_ && !background_->HasAlpha() && panX_ == 0 && panY_ == 0 && zoom_ == 1.0f &&
         background_->GetWidth() >= kPlayFieldWidth && background_->GetHeight() >= kLogicalHeight;
}

void TZRGameRoom::Release()
{
  hintHeld_ = false;
  if (flash_) flash_->Die();
  if (hint_) hint_->Die();
  flash_.reset();
  hint_.reset();
  background_.reset();
  closeImage_.reset();
  lightMask.reset();
  glowMask.reset();
  windowFrame_.reset();
  black_.reset();
  panX_ = panY_ = 0;
  zoom_ = 1.0f;
}
