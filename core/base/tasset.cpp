// Shared, named, reloadable resources: the asset base, the registry of live assets and a loader's own asset set.
#include "core/base/tasset.h"

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"

namespace {

TAssetManager* gAssetManager = nullptr;

// Keyed by the exact bytes of the extension.
std::map<std::string, TAssetLoader>& Loaders()
{
  static std::map<std::string, TAssetLoader> loaders;
  return loaders;
}

// Tried in this order when the name as given is no file: animations win over images of the same name.
const char* const kStandardExtensions[] = {".xml", ".anm", ".jpg", ".jp2", ".png", ".spx", ".ogg", ".mesh", ".lua"};

TString WithSlashes(const TString& name)
{
  TString result = name;
  result.Replace("\\", "/", TString::kAll);
  return result;
}

} // namespace

// ---- manager ----

std::shared_ptr<TAsset> TAssetManager::Find(const TString& key)
{
  // A lookup enters the key, live or not, as the registry always has; ReleaseAll sweeps dead entries.
  return assets_[key].lock();
}

void TAssetManager::Register(const TString& key, const std::shared_ptr<TAsset>& asset)
{
  assets_[key] = asset;
}

void TAssetManager::Remove(const TString& key)
{
  assets_.erase(key);
}

// Both walks first take the live assets out of the map: an asset's hooks (and the destructor of
// one that dies at the end) may register or remove entries, which would break a walk in progress.
void TAssetManager::RestoreAll()
{
  std::vector<std::shared_ptr<TAsset>> live;
  for (const auto& entry : assets_)
    if (auto asset = entry.second.lock())
      live.push_back(std::move(asset));
  for (const auto& asset : live)
    asset->Restore();
}

void TAssetManager::ReleaseAll()
{
  std::vector<std::shared_ptr<TAsset>> live;
  for (auto it = assets_.begin(); it != assets_.end();) {
    if (auto asset = it->second.lock()) {
      live.push_back(std::move(asset));
      ++it;
    } else {
      it = assets_.erase(it);
    }
  }
  for (const auto& asset : live)
    asset->ReleaseDeviceData();
}

TAssetManager* GetAssetManager()
{
  return gAssetManager;
}

void SetAssetManager(TAssetManager* manager)
{
  gAssetManager = manager;
}

TString MakeAssetKey(const TString& name, const TString& options)
{
  int group = 0;
  const int at = options.Find("group=");
  if (at >= 0)
    group = options.Substr(at + 6).ToInt();
  return TString::Format("%s;%d;%d", name.CStr(), 0, group);
}

// ---- asset map ----

void TAssetMap::RegisterLoader(const TString& extension, TAssetLoader loader)
{
  if (loader.load)
    Loaders()[extension.CStr()] = std::move(loader);
  else
    Loaders().erase(extension.CStr());
}

void TAssetMap::AddAsset(const TString& name, const std::shared_ptr<TAsset>& asset, bool quiet)
{
  const TString fullName = WithSlashes(name);
  if (asset) {
    assets_[fullName] = asset;
    return;
  }

  const int question = fullName.FindChar('?');
  const TString options = question >= 0 ? fullName.Substr(question) : TString();
  const TString baseName = question >= 0 ? fullName.Substr(0, question) : fullName;

  TString fileName;
  if (FileExists(baseName)) {
    fileName = baseName;
  } else {
    for (const char* extension : kStandardExtensions) {
      const TString candidate = baseName + TString(extension);
      if (FileExists(candidate)) {
        fileName = candidate;
        break;
      }
    }
  }
  if (fileName.Length() == 0) {
    if (!quiet)
      DebugLog("TAssetMap::AddAsset: Failed to find asset %s with any standard extension "
               "(jpg/jp2/png/anm/xml/ogg/mesh)",
               fullName.CStr());
    return;
  }

  const int dot = fileName.FindChar('.', TString::kBackward);
  const std::string extension = dot >= 0 ? fileName.Substr(dot + 1).CStr() : "";
  const TString loadName = fileName + options;

  auto loader = Loaders().find(extension);
  if (loader != Loaders().end()) {
    const TString key = loader->second.makeKey ? loader->second.makeKey(fullName, options) : fullName;
    TAssetManager* manager = GetAssetManager();
    std::shared_ptr<TAsset> loaded;
    if (manager) {
      std::shared_ptr<TAsset> live = manager->Find(key);
      if (live && live->IsKindOf(loader->second.kind))
        loaded = std::move(live);
    }
    if (!loaded)
      loaded = loader->second.load(loadName);
    if (loaded) {
      if (manager)
        manager->Register(key, loaded);
      assets_[fullName] = std::move(loaded);
      return;
    }
  }
  if (!quiet)
    DebugLog("TAssetMap::AddAsset: Error loading %s", loadName.CStr());
}

void TAssetMap::AddAssets(const char* const* names)
{
  for (; names && *names; ++names)
    AddAsset(*names, nullptr, false);
}

bool TAssetMap::HasAsset(const TString& name) const
{
  return assets_.count(WithSlashes(name)) != 0;
}

std::shared_ptr<TAsset> TAssetMap::GetAsset(const TString& name) const
{
  auto it = assets_.find(WithSlashes(name));
  return it == assets_.end() ? nullptr : it->second;
}

std::shared_ptr<TAsset> TAssetMap::FindTexture(const TString& name, TClassId kind)
{
  const TString key = WithSlashes(name);
  auto it = assets_.find(key);
  if (it == assets_.end() && autoLoad_) {
    AddAsset(key, nullptr, false);
    it = assets_.find(key);
  }
  if (it != assets_.end())
    return it->second->IsKindOf(kind) ? it->second : nullptr;
  DebugLog("Texture asset not found: %s (auto load set to %s)", key.CStr(), autoLoad_ ? "true" : "false");
  return nullptr;
}
