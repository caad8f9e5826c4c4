// A compiled script file held as an asset: the precompiled chunk bytes, compiled once while somebody holds them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/base/tasset.h"
#include "core/base/tstring.h"

class TScriptCode : public TAsset {
 public:
  MG_CLASS_IDENTITY(TScriptCode, TAsset)

  // Copies the bytes; chunks hold zero bytes, so they are never kept as text.
  TScriptCode(const char* bytes, size_t size);

  const std::vector<char>& GetBytes() const { return code_; }
  int GetSize() const { return static_cast<int>(code_.size()); }
  // A copy of the chunk bytes; empty for an empty pointer.
  static std::vector<char> GetCode(const std::shared_ptr<TScriptCode>& code);

  // The asset as compiled code, sharing its ownership; empty for null or another kind.
  static std::shared_ptr<TScriptCode> FromAsset(TAsset* asset);

  // The live compiled code of the file, else the file compiled now and registered with the
  // asset manager under its name (an empty result too). A failure is told only through error:
  // "cannot read <name>: <why>" or the compiler's message.
  static std::shared_ptr<TScriptCode> Load(const TString& name, const TString& searchPath, TString* error);

  // Makes ".lua" names loadable by TAssetMap::AddAsset. Idempotent.
  static void RegisterAssetLoader();

 private:
  std::vector<char> code_;
};
