// The sound manager's master volume as seen by code that mutes the game without owning the sound.
#pragma once

// The sound manager puts itself here while it exists; until then a stand-in keeps the value,
// so muting and unmuting before the sound starts still round-trips.
class TMasterVolume {
 public:
  virtual ~TMasterVolume() = default;
  virtual float GetMasterVolume() const = 0;
  virtual void SetMasterVolume(float volume) = 0;
};

// Null puts the stand-in back (its value starts at 1). The caller keeps ownership.
void SetMasterVolumeControl(TMasterVolume* control);
TMasterVolume& GetMasterVolumeControl();
