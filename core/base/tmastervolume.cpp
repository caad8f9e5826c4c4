// The sound manager's master volume as seen by code that mutes the game without owning the sound.
#include "core/base/tmastervolume.h"

namespace {

class TStandInVolume : public TMasterVolume {
 public:
  float GetMasterVolume() const override { return m_volume; }
  void SetMasterVolume(float volume) override { m_volume = volume; }

 private:
  float m_volume = 1.0f;
};

TStandInVolume g_standIn;
TMasterVolume* g_control = nullptr;

}  // namespace

void SetMasterVolumeControl(TMasterVolume* control) { g_control = control; }

TMasterVolume& GetMasterVolumeControl() { return g_control != nullptr ? *g_control : g_standIn; }
