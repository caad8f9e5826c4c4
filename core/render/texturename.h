// Texture names: option text after "?", the texture-data flags, asset keys and request bits.
#pragma once

#include <cstdint>

#include "core/base/tstring.h"

// Texture-data flags.
enum : uint8_t {
  kTextureAlpha = 2,        // the surface keeps the pixels' alpha
  kTextureDetectAlpha = 4,  // the loader sets or clears alpha from the decoded image
  kTextureMipMap = 8,
  kTextureSimple = 16,  // a plain surface, only copied, never drawn through the 3-D pipeline
  kTextureLarge = 32,   // sides above 1024 pixels are allowed
  kTextureRenderTarget = 128,
};

// Request bits of the texture getters.
enum : int {
  kTextureRequestMipMap = 1,
  kTextureRequestAlphaOn = 2,
  kTextureRequestAlphaOff = 4,  // only when alpha-on is clear
};

// A name split at its last "?": the file name before it and the option text from the "?" on
// (empty without a "?").
struct TTextureName {
  TString file;
  TString optionText;
};
TTextureName SplitTextureName(const TString& name);

// The flags the options in the text ask for; each option is found by a plain substring search,
// so any order and any separator work: "slow" (simple and large), "simple", "alpha" (alpha on,
// detect off; as a pair of bits to set and bits to clear), "mipmap".
struct TTextureOptionFlags {
  uint8_t set = 0;
  uint8_t clear = 0;
};
TTextureOptionFlags ParseTextureOptions(const TString& optionText);

// The flags a getter's request bits give a new texture: alpha on (bit 2), else alpha off
// (bit 4), else detect alpha; mip-map from bit 1.
uint8_t TextureFlagsForRequest(int bits);

// Asset keys; all end in ":tex". The plain key turns backslashes into "/" and adds the marks
// ":a", ":m", ":s" in that order; the masked key keeps the names as given and adds ":m", ":s".
TString MakeTextureAssetKey(const TString& name, bool alpha, bool mipMap, bool simple);
TString MakeMaskedTextureAssetKey(const TString& name, const TString& mask, bool mipMap, bool simple);
// Textures made without a name (render targets): the object's address as "%x:tex:r".
TString MakeRenderTargetTextureKey(const void* texture);

// Whether the file of a texture still exists: the name cut before its first "?", as it is or
// with ".jp2", ".png" or ".jpg" appended. Rebuilding a lost surface uses it to tell a deleted
// file from a broken device.
bool TextureSourceExists(const TString& name);
