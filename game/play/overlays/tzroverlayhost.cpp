// The overlays' host hooks; an unset hook answers a neutral value (time 0, the missing-label text,
// silence, no image) and does nothing else.
#include "game/play/overlays/tzroverlayhost.h"

#include "core/base/tstringtable.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedtexture.h"

uint32_t TZROverlayHost::Now() const { return now ? now() : 0u; }

// Without a hook each label reads as a missing one.
TString TZROverlayHost::Text(const TString& label) const { return text ? text(label) : TString(TStringTable::kMissing); }

TZRSoundId TZROverlayHost::PlayEffect(const TString& name) const {
  return playEffect ? playEffect(name) : kNoSound;
}

void TZROverlayHost::StopSound(TZRSoundId id) const {
  // kNoSound is filtered out here, so callers may pass the id of a sound that did not start.
  if (stopSound && id != kNoSound) stopSound(id);
}

void TZROverlayHost::PlayAmbience(const TString& name, bool loop) const {
  if (playAmbience) playAmbience(name, loop);
}

void TZROverlayHost::ReadAheadSound(const TString& name) const {
  // Empty names stop here, so readers can pass an absent attribute or field straight on.
  if (readAheadSound && name.Length() > 0) readAheadSound(name);
}

std::shared_ptr<TTexture> TZROverlayHost::Texture(const TString& name) const {
  // Callers have to expect null, both without a hook and from the hook itself.
  return texture ? texture(name) : nullptr;
}

std::shared_ptr<TAnimatedTexture> TZROverlayHost::Animation(const TString& name) const {
  return animation ? animation(name) : nullptr;
}

void TZROverlayHost::SelectCursor(int slot) const {
  if (selectCursor) selectCursor(slot);
}

// An unset hook reads as flag 1, the value the tutorial writes for the yes button.
int TZROverlayHost::TutorialFlag() const { return tutorialFlag ? tutorialFlag() : 1; }

void TZROverlayHost::SetTutorialFlag(int flag) const {
  if (setTutorialFlag) setTutorialFlag(flag);
}

// Without a hook no conversation counts as open, so the tutorial takes clicks.
bool TZROverlayHost::ConversationOpen() const { return conversationOpen && conversationOpen(); }

// The default is true, unlike that of ConversationOpen: with false, a TYPE_CLOSE_PLACE step would
// end at its first Update.
bool TZROverlayHost::InCloseUp() const { return !inCloseUp || inCloseUp(); }
