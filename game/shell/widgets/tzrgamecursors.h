// TZRGameCursors: the game's cursor slots (ECursorSlot: a drawn image with a hot spot, and the
// system cursor that stands for it), of which the wanted one is shown once per event.
#pragma once

#include <functional>
#include <memory>

#include "core/base/tstring.h"
#include "game/gameconstants.h"

class TTexture;

// What the cursor set asks of the platform; an empty hook goes to the platform object.
struct TZRCursorHost {
  enum ESystemCursor { kArrow, kHand };
  std::function<std::shared_ptr<TTexture>(const TString& file)> loadImage;
  std::function<void(const std::shared_ptr<TTexture>& image, int hotX, int hotY)> showImage;
  std::function<void(ESystemCursor shape)> showSystemCursor;
};

class TZRGameCursors {
 public:
  // The game's cursor set, made before the entry point.
  static TZRGameCursors& Get();

  explicit TZRGameCursors(TZRCursorHost host = {});

  // The slot to show from the next Apply on.
  void Select(int slot) { wanted_ = slot; }
  // Stores the slot's image and hot spot; any call makes the next Apply show the wanted slot again.
  void Load(int slot, const TString& imageFile, int hotX, int hotY);
  // Shows the wanted slot when it differs from the one shown.
  void Apply();
  // Sends the shown image again (the display was remade).
  void Refresh();
  // Drops the images: the end of the game, before the renderer goes.
  void ReleaseImages();

  void SetDrawnCursors(bool on) { drawn_ = on; }
  bool GetDrawnCursors() const { return drawn_; }
  int GetApplied() const { return applied_; }
  int GetWanted() const { return wanted_; }
  static TZRCursorHost::ESystemCursor SystemCursorOf(int slot);

 private:
  struct TSlot {
    TString image;
    int hotX = 0, hotY = 0;
    std::shared_ptr<TTexture> texture;
  };
  void ShowImage(const TSlot& slot);

  TZRCursorHost host_;
  TSlot slots_[kCursorSlots];
  int applied_ = -1;
  int wanted_ = 0;
  bool drawn_ = true;
};
