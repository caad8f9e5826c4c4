// The process-wide settings store: text values by key, and the side effects of storing a few keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "core/base/tstring.h"

class TSettings {
 public:
  static TSettings& Instance();

  void Store(const TString& key, const TString& value);
  // The stored value, or defaultValue when the key was never stored; never inserts.
  TString Get(const TString& key, const TString& defaultValue) const;
  bool Has(const TString& key) const;
  // The value under key, created as "" when missing (the cheat-mode test reads this way).
  TString& Lookup(const TString& key);
  void Clear();
  size_t Size() const { return m_values.size(); }
  // Changes whenever a value may have changed (Lookup counts, as its caller may write).
  uint64_t Revision() const { return m_revision; }

 private:
  std::map<TString, TString> m_values;
  uint64_t m_revision = 0;
};

// A switch read as IsEnabled reads it, looked up again only after the settings changed: for
// switches asked in every draw.
class TEnabledSetting {
 public:
  explicit TEnabledSetting(const char* key) : m_key(key) {}
  bool Get();

 private:
  TString m_key;
  uint64_t m_revision = ~uint64_t(0);
  bool m_on = false;
};

// Stores the value, then runs the key's side effect: "encryptionkey" and "cheatcode" evaluate
// the cheat mode; "legacylinewrap" turns the legacy line wrap on for the run (whatever the
// value); other keys run the hook their owner installed, if any.
void SetConfig(const TString& key, const TString& value);
TString GetConfig(const TString& key, const TString& defaultValue = TString());
// The value read as an integer; non-zero is true.
bool IsEnabled(const TString& key);

// The side effect of storing a key, installed by the subsystem that owns it: the platform
// object installs "vsync", "memorymax" and "viewportscale" while it exists, text layout
// installs "legacylinewrap". An empty hook removes the key's hook. Main thread only.
using TSettingHook = std::function<void(const TString& value)>;
void SetSettingHook(const TString& key, TSettingHook hook);

// True once "legacylinewrap" was stored in this run, for a text layout that starts later.
bool IsLegacyLineWrapRequested();

// False for the keys that only the framework itself may set ("cheatmode", "computerid",
// "encryptionkey"); the command line's "options=" pairs are checked with this.
bool IsCommandLineSettingAllowed(const TString& key);
