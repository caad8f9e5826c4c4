// The overlays' host hooks with their fallbacks: the platform's clock and string table, the game's
// cursor set, and silence for sound.
#include "game/play/overlays/tzroverlayhost.h"

#include "core/base/tplatform.h"
#include "core/base/tstringtable.h"
#include "game/shell/widgets/tzrgamecursors.h"

const char* const kMissingLabelText = "#####";

uint32_t TZROverlayHost::Now() const { return now ? now() : TPlatform::GetTimer(); }

TString TZROverlayHost::Text(const TString& label) const {
  if (text) return text(label);
  TPlatform* platform = TPlatform::GetInstance();
  TStringTable* table = platform ? platform->GetStringTable() : nullptr;
  return table ? table->GetString(label) : TString(kMissingLabelText);
}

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
  if (selectCursor)
    selectCursor(slot);
  else
    TZRGameCursors::Get().Select(slot);
}

int TZROverlayHost::TutorialFlag() const { return tutorialFlag ? tutorialFlag() : 1; }

void TZROverlayHost::SetTutorialFlag(int flag) const {
  if (setTutorialFlag) setTutorialFlag(flag);
}

bool TZROverlayHost::ConversationOpen() const { return conversationOpen && conversationOpen(); }

bool TZROverlayHost::InCloseUp() const { return !inCloseUp || inCloseUp(); }
