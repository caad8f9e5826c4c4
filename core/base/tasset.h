// Shared, named, reloadable resources: the asset base, the registry of live assets and a loader's own asset set.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "core/base/tclassid.h"
#include "core/base/tstring.h"

// Textures, animated textures, sounds, compiled scripts and models derive from it. An asset is
// owned by shared pointers and keeps a weak reference to itself, so a plain pointer to it can
// be turned back into a pointer that shares the existing ownership.
class TAsset : public std::enable_shared_from_this<TAsset> {
 public:
  // Both names denote the base's identity; kinds are tested against their ClassId.
  static const char* GetClassId() { return "TAsset"; }
  static const char* ClassId() { return "TAsset "; }

  virtual const char* GetClassName() const { return "TAsset"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TAsset::GetClassId || id == &TAsset::ClassId; }
  virtual ~TAsset() = default;
  // Kinds that hold display-device data drop it here and rebuild it in Restore.
  virtual void ReleaseDeviceData() {}
  virtual void Restore() {}
};

// Empty for a null pointer, an asset of another kind, or one no shared pointer owns.
template <class T>
std::shared_ptr<T> AssetAs(TAsset* asset)
{
  if (!asset || !asset->IsKindOf(&T::ClassId))
    return nullptr;
  std::shared_ptr<TAsset> shared = asset->weak_from_this().lock();
  return std::static_pointer_cast<T>(shared);
}

// The casts of the framework's asset kinds; each kind's own file defines its cast with AssetAs.
class TTexture;
class TAnimatedTexture;
class TSound;
class TModel;
std::shared_ptr<TTexture> AssetAsTexture(TAsset* asset);
std::shared_ptr<TAnimatedTexture> AssetAsAnimatedTexture(TAsset* asset);
std::shared_ptr<TSound> AssetAsSound(TAsset* asset);
std::shared_ptr<TModel> AssetAsModel(TAsset* asset);

// Live assets by key. Entries are weak: the manager never keeps an asset alive.
class TAssetManager {
 public:
  TAssetManager() = default;
  virtual ~TAssetManager() = default;
  TAssetManager(const TAssetManager&) = delete;
  TAssetManager& operator=(const TAssetManager&) = delete;

  // The live asset under the key, else empty.
  std::shared_ptr<TAsset> Find(const TString& key);
  void Register(const TString& key, const std::shared_ptr<TAsset>& asset);
  void Remove(const TString& key);
  // Entries, dead ones included.
  int GetCount() const { return static_cast<int>(assets_.size()); }
  // In key order, each live asset once per key it is registered under.
  void RestoreAll();
  // In key order; dead entries are erased.
  void ReleaseAll();

 private:
  std::map<TString, std::weak_ptr<TAsset>> assets_;
};

// The platform's manager; null before the platform installs one.
TAssetManager* GetAssetManager();
void SetAssetManager(TAssetManager* manager);

// name ";" 0 ";" group, the group being the number after the first "group=" in options (0 without).
TString MakeAssetKey(const TString& name, const TString& options);

// How TAssetMap::AddAsset loads one kind, registered per file extension by the kind's subsystem.
struct TAssetLoader {
  TClassId kind = nullptr;
  // The manager key, from the full name (options included) and the options alone.
  std::function<TString(const TString& fullName, const TString& options)> makeKey;
  // Loads from the load name (the file found, options appended); empty on failure.
  std::function<std::shared_ptr<TAsset>(const TString& loadName)> load;
};

// A loader's own set of assets, kept alive while the set lives. Names are stored as requested,
// with "\\" turned into "/" and any options after "?" kept.
class TAssetMap {
 public:
  TAssetMap() = default;
  virtual ~TAssetMap() = default;
  TAssetMap(const TAssetMap&) = delete;
  TAssetMap& operator=(const TAssetMap&) = delete;

  // Stores the given asset, or finds the file (trying the standard extensions when the name has
  // none that exists), takes the live asset from the manager or loads it, and stores it. A failure
  // is logged unless quiet and leaves the map unchanged.
  void AddAsset(const TString& name, const std::shared_ptr<TAsset>& asset = nullptr, bool quiet = false);
  // A null-terminated array of names.
  void AddAssets(const char* const* names);
  bool HasAsset(const TString& name) const;
  // The texture under the name, loading it first when auto-load is set; empty (logged when
  // missing) otherwise.
  template <class T = TTexture>
  std::shared_ptr<T> GetTexture(const TString& name)
  {
    return AssetAs<T>(FindTexture(name, &T::ClassId).get());
  }
  std::shared_ptr<TAsset> GetAsset(const TString& name) const;
  size_t GetCount() const { return assets_.size(); }
  void SetAutoLoad(bool autoLoad) { autoLoad_ = autoLoad; }
  bool GetAutoLoad() const { return autoLoad_; }

  // The kind's subsystem registers its loader once, for each extension it reads ("png", "ogg", ...).
  // An empty loader (no load function) removes the extension's loader.
  static void RegisterLoader(const TString& extension, TAssetLoader loader);

 private:
  std::shared_ptr<TAsset> FindTexture(const TString& name, TClassId kind);

  std::map<TString, std::shared_ptr<TAsset>> assets_;
  bool autoLoad_ = false;
};
