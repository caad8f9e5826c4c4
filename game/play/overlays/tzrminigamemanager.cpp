// The mini-game manager: starts a registered mini-game by its activation text, fades its layer in
// and out, draws it in the right layer and passes it the mouse.
#include "game/play/overlays/tzrminigamemanager.h"

#include <algorithm>
#include <vector>

#include "core/base/debuglog.h"
#include "core/render/trenderer.h"
#include "game/play/playconstants.h"
#include "game/play/text/leveltext.h"

namespace {

// Mini-games drawn at full alpha over a rising black screen rather than faded themselves.
bool HasBlackBackdrop(const TString& name) { return name == kMiniGameTaxi || name == kMiniGameIntro; }

}  // namespace

TString CutUtf8(const TString& text, int maxBytes) {
  // Lengths are in bytes, so a text that fits is returned whole whatever characters it holds.
  if (text.Length() <= maxBytes) return text;
  // end is the index of the first byte left out, and a negative limit counts as 0. For the bytes
  // 61 C3 A9 and a limit of 2, the byte at 2 is a continuation byte, so end steps back to 1 and
  // only the 61 remains.
  int end = std::max(0, maxBytes);
  // Step back over continuation bytes to the start of the sequence that would be cut.
  while (end > 0 && (static_cast<unsigned char>(text.CharAt(end)) & 0xC0) == 0x80) --end;
  return TString(text.CStr(), end);
}

void TZRMiniGameManager::SetHost(const TZROverlayHost& host) {
  // The hooks are kept as well as passed on, because Register gives them to games added later.
  host_ = host;
  for (const auto& game : games_) game->SetHost(host_);
}

// A null game is ignored. A second game under the same name is stored but not reached by name,
// since Activate and Find both stop at the first match.
void TZRMiniGameManager::Register(const TString& name, const std::shared_ptr<TZRMiniGameBase>& game) {
  if (!game) return;
  game->SetName(name);
  game->SetHost(host_);
  games_.push_back(game);
}

void TZRMiniGameManager::Activate(const TString& activationText, bool instant) {
  activationText_ = CutUtf8(activationText, kMaxActivationBytes);
  if (activationText_.Length() < activationText.Length())
    DebugLog("Mini-game activation text of %d bytes cut to %d", activationText.Length(), activationText_.Length());
  // Cut in place as the level files are: without "=" name and argument are both the whole text.
  std::vector<char> buffer(activationText_.CStr(), activationText_.CStr() + activationText_.Length() + 1);
  // CutToken cuts the name off in the buffer and moves the cursor past it, hence the writable copy
  // above. "Taxi=3" gives the name "Taxi" and the argument "3".
  char* cursor = buffer.data();
  const TString name = CutToken(&cursor, '=');
  const TString argument = cursor;
  for (size_t i = 0; i < games_.size(); ++i) {
    if (games_[i]->GetName() != name) continue;
    // last_ keeps the index after active_ falls back to -1, so the ended game can still be drawn
    // and named while it fades out.
    active_ = last_ = int(i);
    // Just above 0, because Draw and the mouse handlers take the layer as shown only when alpha_
    // is greater than 0. The game thus gets input before the first Update.
    alpha_ = 0.001f;
    games_[i]->Start(argument);
    break;
  }
  if (instant) alpha_ = 1.0f;
  host_.SelectCursor(kCursorDefault);
}

// The range check also covers the -1 of no playing game, so callers only need to test for null.
TZRMiniGameBase* TZRMiniGameManager::GetPlaying() const {
  return active_ >= 0 && size_t(active_) < games_.size() ? games_[size_t(active_)].get() : nullptr;
}

TZRMiniGameBase* TZRMiniGameManager::Find(const TString& name) const {
  for (const auto& game : games_)
    if (game->GetName() == name) return game.get();
  return nullptr;
}

// Answering the ended game's name during the fade keeps the layer choice in Draw the same until
// the fade is over.
TString TZRMiniGameManager::GetActiveName() const {
  if (TZRMiniGameBase* playing = GetPlaying()) return playing->GetName();
  if (last_ >= 0 && size_t(last_) < games_.size()) return games_[size_t(last_)]->GetName();
  return TString();
}

void TZRMiniGameManager::Update(float step) {
  if (TZRMiniGameBase* playing = GetPlaying()) {
    playing->Update(step);
    // The flag is read after the game's own Update, so a game that ends there stops playing in the
    // same frame. A game whose flag is still unset after its first Update is dropped too.
    if (!playing->IsRunning()) active_ = -1;
    alpha_ = std::min(1.0f, alpha_ + kFadeRate * step);
    return;
  }
  alpha_ -= kFadeRate * step;
  // The ended game is forgotten only here, once the fade has passed 0. At rate 2, a step of 0.1
  // takes 0.2 off alpha_.
  if (alpha_ < 0.0f) {
    alpha_ = 0.0f;
    last_ = -1;
  }
}

void TZRMiniGameManager::Draw(bool phoneLayer) {
  const bool phone = GetActiveName() == kMiniGamePhone;
  // Of the two calls in a frame just one gets past this test: the phone game draws in the
  // phoneLayer call, the others in the second.
  if (phoneLayer != phone || !(alpha_ > 0.0f)) return;
  TZRMiniGameBase* playing = GetPlaying();
  // The exact comparison works because Update caps the fade with min at 1.0f and Activate sets
  // that same value.
  if (alpha_ == 1.0f && playing) {
    playing->Draw(1.0f);
  } else {
    TRenderer* renderer = TRenderer::Get();
    End2dGuard block(renderer->Begin2d());
    if (playing && HasBlackBackdrop(playing->GetName())) {
      renderer->FillRect(TRect(0, 0, kLogicalWidth, kLogicalHeight), TVec4(0, 0, 0, alpha_), TRenderTextureRef());
      playing->Draw(1.0f);
    } else if (playing) {
      playing->Draw(alpha_);
    } else if (last_ >= 0 && size_t(last_) < games_.size()) {
      // An ended game is still asked to draw, so it must keep what its Draw needs until Release,
      // which the manager calls only from Reset.
      games_[size_t(last_)]->Draw(alpha_);
    }
  }
  if (phone && panelDrawer_) panelDrawer_();
}

bool TZRMiniGameManager::OnMouseDown(const TPoint& point) {
  // The game's own answer is dropped; a press passes on to whatever else handles the mouse.
  if (TZRMiniGameBase* playing = alpha_ > 0.0f ? GetPlaying() : nullptr) playing->OnMouseDown(point);
  return false;
}

bool TZRMiniGameManager::OnMouseMove(const TPoint& point) {
  if (TZRMiniGameBase* playing = alpha_ > 0.0f ? GetPlaying() : nullptr) playing->OnMouseMove(point);
  return false;
}

bool TZRMiniGameManager::OnMouseUp(const TPoint& point) {
  if (TZRMiniGameBase* playing = alpha_ > 0.0f ? GetPlaying() : nullptr) playing->OnMouseUp(point);
  return false;
}

bool TZRMiniGameManager::OnMouseButton(int code, const TPoint& point) {
  if (TZRMiniGameBase* playing = alpha_ > 0.0f ? GetPlaying() : nullptr) playing->OnMouseButton(code, point);
  return false;
}

void TZRMiniGameManager::Reset() {
  alpha_ = 0.0f;
  active_ = -1;
  // All registered games are released, also those that were not started, so Release has to work
  // without a Start before it.
  for (const auto& game : games_) game->Release();
}
