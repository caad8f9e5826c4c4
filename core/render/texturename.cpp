// Texture names: option text after "?", the texture-data flags, asset keys and request bits.
#include "core/render/texturename.h"

#include <cinttypes>

#include "core/base/resolvepath.h"

// Takes texture names apart and turns options and request bits into texture-data flags, and builds
// the keys textures are stored under. The functions keep no state, so they can be called in any
// order.
TTextureName SplitTextureName(const TString& name) {
  TTextureName split;
  const int mark = name.FindChar('?', TString::kBackward);
  if (mark < 0) {
    split.file = name;
  } else {
    split.file = name.Substr(0, mark);
    split.optionText = name.Substr(mark);
  }
  return split;
}

TTextureOptionFlags ParseTextureOptions(const TString& optionText) {
  TTextureOptionFlags flags;
  // The text "?slow,alpha" gives set 16 + 32 + 2 = 50 and clear 4.
  if (optionText.Find("slow") >= 0) flags.set |= kTextureSimple | kTextureLarge;
  if (optionText.Find("simple") >= 0) flags.set |= kTextureSimple;
  if (optionText.Find("alpha") >= 0) {
    flags.set |= kTextureAlpha;
    flags.clear |= kTextureDetectAlpha;
  }
  if (optionText.Find("mipmap") >= 0) flags.set |= kTextureMipMap;
  return flags;
}

uint8_t TextureFlagsForRequest(int bits) {
  uint8_t flags = 0;
  // Alpha-on is tested first, so it wins when both alpha bits are set: 6 gives 2, 4 gives 0 and 0
  // gives 4.
  if (bits & kTextureRequestAlphaOn)
    flags |= kTextureAlpha;
  else if (!(bits & kTextureRequestAlphaOff))
    flags |= kTextureDetectAlpha;
  if (bits & kTextureRequestMipMap) flags |= kTextureMipMap;
  return flags;
}

TString MakeTextureAssetKey(const TString& name, bool alpha, bool mipMap, bool simple) {
  TString key = name;
  // Both slash styles must lead to one key, or the same file would get two.
  key.Replace("\\", "/", TString::kAll);
  if (alpha) key += ":a";
  if (mipMap) key += ":m";
  if (simple) key += ":s";
  key += ":tex";
  return key;
}

TString MakeMaskedTextureAssetKey(const TString& name, const TString& mask, bool mipMap, bool simple) {
  TString key = name + ":" + mask;
  if (mipMap) key += ":m";
  if (simple) key += ":s";
  key += ":tex";
  return key;
}

TString MakeRenderTargetTextureKey(const void* texture) {
  return TString::Format("%" PRIxPTR ":tex:r", reinterpret_cast<uintptr_t>(texture));
}

bool TextureSourceExists(const TString& name) {
  const int mark = name.FindChar('?');
  const TString file = mark < 0 ? name : name.Substr(0, mark);
  // The name as given is tried before the extensions, which are appended and never replace one
  // already there.
  if (FileExists(file)) return true;
  for (const char* extension : {".jp2", ".png", ".jpg"})
    if (FileExists(file + extension)) return true;
  return false;
}
