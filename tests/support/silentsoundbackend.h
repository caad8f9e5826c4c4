// A sound system for the game's channels that loads and plays nothing, for the settings tests and
// the profiles fuzz target; it keeps the last master volume it was given.
#pragma once

#include <memory>

#include "game/shell/sound/tzrgamesound.h"

namespace testsupport {

class TSilentSoundBackend : public TZRSoundBackend {
 public:
  std::shared_ptr<TSound> Get(const TString&, int) override { return nullptr; }
  TString GetName(const TSound&) override { return TString(); }
  std::shared_ptr<TSoundInstance> Play(const std::shared_ptr<TSound>&, bool, TSoundCallBack*) override {
    return nullptr;
  }
  void Stop(const std::shared_ptr<TSoundInstance>&) override {}
  void SetGroupVolume(int, float) override {}
  void SetMasterVolume(float volume) override { master = volume; }

  float master = -1;  // none given yet
};

}  // namespace testsupport
