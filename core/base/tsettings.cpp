// The process-wide settings store: text values by key, and the side effects of storing a few keys.
#include "core/base/tsettings.h"

#include "core/base/tstringdecryptor.h"

namespace {

std::map<TString, TSettingHook>& Hooks() {
  static auto* hooks = new std::map<TString, TSettingHook>;
  return *hooks;
}

bool g_legacyLineWrap = false;

}  // namespace

// Never destroyed: code running in other objects' destructors at exit may still read settings.
TSettings& TSettings::Instance() {
  static TSettings* settings = new TSettings;
  return *settings;
}

void TSettings::Store(const TString& key, const TString& value) {
  m_values[key] = value;
  ++m_revision;
}

TString TSettings::Get(const TString& key, const TString& defaultValue) const {
  auto found = m_values.find(key);
  return found == m_values.end() ? defaultValue : found->second;
}

bool TSettings::Has(const TString& key) const { return m_values.count(key) != 0; }

TString& TSettings::Lookup(const TString& key) {
  ++m_revision;
  auto found = m_values.find(key);
  if (found == m_values.end()) found = m_values.emplace(key, TString("")).first;
  return found->second;
}

void TSettings::Clear() {
  m_values.clear();
  ++m_revision;
}

void SetConfig(const TString& key, const TString& value) {
  TSettings::Instance().Store(key, value);
  if (key == "encryptionkey" || key == "cheatcode") EvaluateCheatMode();
  if (key == "legacylinewrap") g_legacyLineWrap = true;
  auto found = Hooks().find(key);
  if (found != Hooks().end() && found->second) {
    // A copy, so a hook may replace or remove itself while it runs.
    TSettingHook hook = found->second;
    hook(value);
  }
}

TString GetConfig(const TString& key, const TString& defaultValue) {
  return TSettings::Instance().Get(key, defaultValue);
}

bool IsEnabled(const TString& key) { return GetConfig(key, TString("")).ToInt() != 0; }

bool TEnabledSetting::Get() {
  const uint64_t revision = TSettings::Instance().Revision();
  if (revision != m_revision) {
    m_on = IsEnabled(m_key);
    m_revision = revision;
  }
  return m_on;
}

void SetSettingHook(const TString& key, TSettingHook hook) {
  if (hook)
    Hooks()[key] = std::move(hook);
  else
    Hooks().erase(key);
}

bool IsLegacyLineWrapRequested() { return g_legacyLineWrap; }

bool IsCommandLineSettingAllowed(const TString& key) {
  return !(key == "cheatmode" || key == "computerid" || key == "encryptionkey");
}
