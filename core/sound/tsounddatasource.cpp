// The decoder registry and the choice of a decoder for a sound file name.
#include "core/sound/tsounddatasource.h"

#include <map>
#include <string>

#include "core/base/resolvepath.h"

namespace {

// Filled at start-up and only read afterwards.
std::map<TString, TSoundDataSourceBuilder*>& Registry() {
  static std::map<TString, TSoundDataSourceBuilder*> registry;
  return registry;
}

}  // namespace

void RegisterSoundDecoder(const TString& extension, TSoundDataSourceBuilder* builder) {
  Registry()[extension] = builder;
}

void ClearSoundDecoders() { Registry().clear(); }

std::shared_ptr<TSoundDataSource> OpenSoundData(const TString& name, bool streamed) {
  const std::string text = name.CStr();
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos) {
    auto found = Registry().find(TString(text.c_str() + dot + 1));
    if (found != Registry().end() && found->second != nullptr) return found->second->Build(name, streamed);
  }
  for (const auto& [extension, builder] : Registry()) {
    if (builder != nullptr && FileExists(TString::Format("%s.%s", name.CStr(), extension.CStr())))
      return builder->Build(name, streamed);
  }
  return nullptr;
}
