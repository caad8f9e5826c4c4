// TFlashHost: plays one movie from the asset folder over the main window. This system has no movie
// player, so a movie never starts: Play and LoadMovie fail as on a machine without the player, the
// cursor state is left as it was, and callers take their no-movie path.
#pragma once

#include "core/base/tstring.h"

class TFlashHost {
 public:
  explicit TFlashHost(const TString& movie) : movie_(movie) {}
  ~TFlashHost() { Stop(); }
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  bool Play(bool loop, bool setTexts, bool takeMouse);
  bool LoadMovie(bool loop, bool setTexts);
  bool IsPlaying() const { return false; }
  void Stop() {}
  // The player's major version; 0 without one.
  int GetFlashVersion() const { return 0; }
  const TString& GetMovie() const { return movie_; }

 private:
  TString movie_;
};
