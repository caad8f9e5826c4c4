// TZROverlayHost: what the level's overlays (conversation panel, tutorial, mini-games) need of the
// game around them, as hooks the running level installs and tests replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/tstring.h"

// One started sound: an id that names that playback alone, so stopping it later can never stop a
// sound that has since taken the same channel. kNoSound when nothing was started.
class TAnimatedTexture;
class TTexture;

using TZRSoundId = int64_t;
constexpr TZRSoundId kNoSound = -1;

struct TZROverlayHost {
  // Milliseconds of the platform clock.
  std::function<uint32_t()> now;
  // The string table's text of a label, "#####" when missing.
  std::function<TString(const TString& label)> text;
  // A one-shot effect; answers the playback's id (kNoSound when none started).
  std::function<TZRSoundId(const TString& name)> playEffect;
  // Stops that playback only; an id whose sound has ended or been replaced is ignored.
  std::function<void(TZRSoundId id)> stopSound;
  // The ambience track (looping or once).
  std::function<void(const TString& name, bool loop)> playAmbience;
  // Opens a sound ahead of its playing, while the level loads.
  std::function<void(const TString& name)> readAheadSound;
  // An interface image, and an animation (its frames and sheet), by file.
  std::function<std::shared_ptr<TTexture>(const TString& name)> texture;
  std::function<std::shared_ptr<TAnimatedTexture>(const TString& name)> animation;
  // Selects a game cursor slot.
  std::function<void(int slot)> selectCursor;
  // The current profile's tutorial flag, and writing it (the host saves the profiles).
  std::function<int()> tutorialFlag;
  std::function<void(int flag)> setTutorialFlag;
  // Whether the conversation panel is open (the tutorial refuses clicks while it is).
  std::function<bool()> conversationOpen;
  // Whether the room shown is a close-up, which a close-up-closed step waits to see closed; unset,
  // the tutorial takes it that one is.
  std::function<bool()> inCloseUp;

  // Calls that answer a neutral value when a hook is not installed.
  uint32_t Now() const;
  TString Text(const TString& label) const;
  TZRSoundId PlayEffect(const TString& name) const;
  void StopSound(TZRSoundId id) const;
  void PlayAmbience(const TString& name, bool loop) const;
  void ReadAheadSound(const TString& name) const;
  std::shared_ptr<TTexture> Texture(const TString& name) const;
  std::shared_ptr<TAnimatedTexture> Animation(const TString& name) const;
  void SelectCursor(int slot) const;
  int TutorialFlag() const;
  void SetTutorialFlag(int flag) const;
  bool ConversationOpen() const;
  bool InCloseUp() const;
};
