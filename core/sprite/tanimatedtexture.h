// TAnimatedTexture: a frame sheet with per-frame placement and an animation script, read from an animation file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/render/ttexture.h"

class TXmlNode;

struct SAnimAnchor {
  TString name;
  int x = 0;
  int y = 0;
};

struct SAnimFrame {
  static constexpr float kNoTransform = -10000000.0f;

  TString name;
  int x = 0, y = 0, w = 0, h = 0;
  // The frame pixel placed at the drawing origin.
  int regx = 0, regy = 0;
  std::vector<SAnimAnchor> anchors;
  // Rows (a, b, 0), (c, d, 0), (e, f, 1), applied before the draw transform; a = kNoTransform
  // means the frame has none.
  float a = kNoTransform, b = 0, c = 0, d = 0, e = 0, f = 0;
  float alpha = 1.0f;

  bool HasTransform() const { return a != kNoTransform; }
};

class TAnimatedTexture : public TTexture {
 public:
  MG_CLASS_IDENTITY(TAnimatedTexture, TTexture)

  // name ":" image override ":" mask override.
  static TString MakeKey(const TString& name, const TString& image, const TString& mask);
  // The live animation under the key, else a new one read from its file and its sheet loaded;
  // empty when either fails.
  static std::shared_ptr<TAnimatedTexture> Get(const TString& name, const TString& image = TString(),
                                               const TString& mask = TString());
  // A new, unread animation registered under key.
  static std::shared_ptr<TAnimatedTexture> Create(const TString& name, const TString& key);

  // Finds the file (the name, then with ".xml", then with ".anm") and reads it; non-empty
  // overrides then replace the image and mask names.
  bool Load(const TString& image, const TString& mask);
  // The sheet from the animation's folder, else from the names as stored.
  bool LoadImage();
  bool LoadXml(const TString& path);
  bool LoadAnm(const TString& path);
  // The two readers over a file's bytes already in memory (the sheet is not loaded).
  bool LoadXmlBytes(const uint8_t* data, size_t size);
  bool LoadAnmBytes(const uint8_t* data, size_t size);

  // The current frame, placed by its registration point.
  void Draw(const TDrawParams& params) override;
  void DrawAt(float x, float y, float opacity, float scale, float rotation, int flags) override;
  // Of the current frame; 0 when none is selected.
  int GetWidth() const override;
  int GetHeight() const override;

  // Ignored below -1 and from the frame count on; -1 selects no frame.
  void SetFrame(int index);
  int GetFrame() const { return currentFrame_; }
  int GetFrameCount() const { return static_cast<int>(frames_.size()); }
  // For a valid index.
  TPoint GetRegistrationPoint(int index) const;
  // (x, y, x + w, y + h) in the sheet; all zero for an index that is no frame.
  TRect GetFrameRect(int index) const;
  const SAnimFrame* GetFrameRecord(int index) const;
  const TString& GetScriptText() const { return scriptText_; }
  const TString& GetFolder() const { return folder_; }
  const TString& GetAnimationName() const { return animationName_; }
  const TString& GetImageName() const { return imageName_; }
  const TString& GetMaskName() const { return maskName_; }
  const TString& GetSequenceName() const { return sequenceName_; }
  const TString& GetSource() const { return source_; }
  // regx, regy, w, h of the sheet as the file gives them.
  const int* GetSheetValues() const { return sheet_; }

  // The script made for a file without one: DoAnim shows every frame for 60 ms.
  static TString MakeDefaultScript(int frameCount);

 protected:
  explicit TAnimatedTexture(const TString& name);

 private:
  bool ReadXml(const TXmlNode& root);

  TString sequenceName_;
  TString source_;
  TString animationName_;
  TString imageName_;
  TString maskName_;
  TString folder_;
  TString scriptText_;
  int currentFrame_ = 0;
  int sheet_[4] = {0, 0, 0, 0};
  std::vector<SAnimFrame> frames_;
};
