// The texture loader: names, options, extension search, decoder choice, mask merge and surface size.
#include "core/render/ttexturedata.h"

#include "core/base/resolvepath.h"
#include "core/base/tsettings.h"
#include "core/render/imagedecoder.h"

namespace {

// Turns a texture name into decoded pixels and a device surface. Load applies the options in the
// name to the flags, then calls itself with added extensions until both the image and any mask
// exist, and hands over to LoadFound. That decodes by extension, merges the mask into the alpha
// channel, records names and sizes and asks the display for a surface. Flags steer the later
// steps, so they have to be set before decoding starts.
bool Contains(const TString& text, const char* part) { return text.Find(part) >= 0; }

// 300 gives 512 and 256 stays 256; zero or less gives 1.
int PowerOfTwoAtLeast(int value) {
  int power = 1;
  while (power < value) power *= 2;
  return power;
}

}  // namespace

void TTextureData::TakeDetectedAlpha(bool alphaInUse) {
  if (!HasFlag(kTextureDetectAlpha)) return;
  if (alphaInUse)
    AddFlags(kTextureAlpha);
  else
    RemoveFlags(kTextureAlpha);
}

bool TTextureData::Load(const char* name, const char* mask) {
  const TTextureName split = SplitTextureName(TString(name));
  if (split.optionText.Length() > 0) {
    const TTextureOptionFlags options = ParseTextureOptions(split.optionText.Substr(1));
    AddFlags(options.set);
    RemoveFlags(options.clear);
  }

  if (!FileExists(split.file)) {
    // A name that already holds a known extension ends the search. This also ends the recursion:
    // "hero" is tried as hero.png, hero.jpg and hero.jp2, and none of those is extended again.
    if (Contains(split.file, ".png") || Contains(split.file, ".jpg") || Contains(split.file, ".jp2")) return false;
    for (const char* extension : {".png", ".jpg"})
      if (Load((split.file + extension + split.optionText).CStr(), mask)) return true;
    return Load((split.file + ".jp2" + split.optionText).CStr(), mask);
  }

  const TString maskName = mask ? TString(mask) : TString();
  if (mask && !FileExists(maskName)) {
    if (Contains(maskName, ".png") || Contains(maskName, ".jpg")) return false;
    // The options are already in the flags by now, so the bare file name is passed on.
    if (Load(split.file.CStr(), (maskName + ".jpg").CStr())) return true;
    return Load(split.file.CStr(), (maskName + ".png").CStr());
  }

  return LoadFound(TString(name), split, maskName);
}

bool TTextureData::LoadFound(const TString& fullName, const TTextureName& name, const TString& requestedMask) {
  // Large textures may exceed 1024 pixels; the decoders refuse anything bigger than this
  // before allocating, which is also the size limit of the texture.
  const int maxSide = HasFlag(kTextureLarge) ? kLargeImageSideLimit : kImageSideLimit;
  TString maskName = requestedMask;
  TDecodedImage image;
  bool decoded = false;
  if (Contains(name.file, ".png")) {
    decoded = LoadPngImage(name.file.CStr(), image, maxSide);
    if (decoded) TakeDetectedAlpha(image.alphaInUse);
  } else if (Contains(name.file, ".jpg")) {
    const TString base = name.file.Substr(0, name.file.Find(".jpg", TString::kBackward));
    const TString autoMask = base + ".mask.png";
    // A hero.mask.png beside hero.jpg replaces any requested mask. Detection is switched off so
    // that the alpha flag stands.
    if (IsEnabled("automergemask") && FileExists(autoMask)) {
      AddFlags(kTextureAlpha);
      RemoveFlags(kTextureDetectAlpha);
      maskName = autoMask;
    }
    decoded = LoadJpegImage(name.file.CStr(), image, maxSide);
  } else if (Contains(name.file, ".jp2")) {
    decoded = LoadJpeg2000Image(name.file.CStr(), image, maxSide);
    if (decoded) TakeDetectedAlpha(image.alphaInUse);
  }
  if (!decoded) return false;

  if (maskName.Length() > 0) {
    TDecodedImage maskImage;
    bool maskDecoded = false;
    if (Contains(maskName, ".png"))
      maskDecoded = LoadPngImage(maskName.CStr(), maskImage, maxSide);
    else if (Contains(maskName, ".jpg"))
      maskDecoded = LoadJpegImage(maskName.CStr(), maskImage, maxSide);
    // Pixels are matched by index, so a mask with another side is ignored, as is one that fails to
    // decode; the load still succeeds.
    if (maskDecoded && maskImage.side == image.side) {
      const size_t count = static_cast<size_t>(image.side) * static_cast<size_t>(image.side);
      for (size_t i = 0; i < count; ++i) {
        const uint32_t red = (maskImage.pixels[i] >> 16) & 0xFF;
        // With a mask red of 0x80, the pixel 0xFF102030 becomes 0x80102030.
        image.pixels[i] = (image.pixels[i] & 0x00FFFFFFu) | (red << 24);
      }
    }
  }

  const int side = image.side;
  // An image 100 high with side 512 gets a surface 128 high and a vertical offset of 14, or one
  // 512 high when the device wants squares and the texture is not simple.
  const int surfaceHeight =
      HasFlag(kTextureSimple) || !RequiresSquareTextures() ? PowerOfTwoAtLeast(image.height) : side;
  m_fileName = fullName;
  m_maskName = maskName;
  const bool created = CreateSurface(side, surfaceHeight, false);
  m_horizontalOffset = (side - image.width) / 2;
  m_verticalOffset = (surfaceHeight - image.height) / 2;
  m_imageWidth = image.width;
  m_imageHeight = image.height;
  if (created) SetPixels(side, surfaceHeight, image.pixels.get());
  return true;
}
