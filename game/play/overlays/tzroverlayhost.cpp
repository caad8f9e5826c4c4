// The overlays' host hooks; an unset hook answers a neutral value (time 0, the missing-label text,
// silence) and does nothing else.
#include "game/play/overlays/tzroverlayhost.h"

#include "core/base/tstringtable.h"

uint32_t TZROverlayHost::Now() const { return now ? now() : 0u; }

TString TZROverlayHost::Text(const TString& label) const { return text ? text(label) : TString(TStringTable::kMissing); }

TZRSoundId TZROverlayHost::PlayEffect(const TString& name) const {
  return playEffect ? playEffect(name) : kNoSound;
}

void TZROverlayHost::StopSound(TZRSoundId id) const {
  if (stopSound && id != kNoSound) stopSound(id);
}

void TZROverlayHost::PlayAmbience(const TString& name, bool loop) const {
  if (playAmbience) playAmbience(name, loop);
}

void TZROverlayHost::SelectCursor(int slot) const {
  if (selectCursor) selectCursor(slot);
}

int TZROverlayHost::TutorialFlag() const { return tutorialFlag ? tutorialFlag() : 1; }

void TZROverlayHost::SetTutorialFlag(int flag) const {
  if (setTutorialFlag) setTutorialFlag(flag);
}

bool TZROverlayHost::ConversationOpen() const { return conversationOpen && conversationOpen(); }

bool TZROverlayHost::InCloseUp() const { return !inCloseUp || inCloseUp(); }
