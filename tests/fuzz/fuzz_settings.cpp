// Fuzz target: arbitrary bytes as the settings file (plain or packed), then its first three lines
// as encryption key, cheat code and computer identifier: the cheat mode must always agree with
// deciphering the code directly, and the decipherer must keep to the lengths it reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tsettings.h"
#include "core/base/tstring.h"
#include "core/base/tstringdecryptor.h"
#include "core/base/txmlnode.h"

namespace {

// Deciphering into a buffer one byte short must only report the length; into one that holds
// it, it must fill exactly what Decrypt returns (up to the first zero).
void CheckDecipherer(const TStringDecryptor &decryptor, const std::string &text, bool isBase64) {
  const int needed = decryptor.DecryptBuffer(text.data(), static_cast<int>(text.size()), nullptr, 0, isBase64);
  if (needed < 0) __builtin_trap();
  if (needed == 0) return;
  std::vector<uint8_t> exact(static_cast<size_t>(needed));
  if (decryptor.DecryptBuffer(text.data(), static_cast<int>(text.size()), exact.data(), needed - 1, isBase64) !=
      needed)
    __builtin_trap();
  if (decryptor.DecryptBuffer(text.data(), static_cast<int>(text.size()), exact.data(), needed, isBase64) != 0)
    __builtin_trap();
  if (isBase64) {
    size_t length = 0;
    while (length < exact.size() && exact[length] != 0) ++length;
    const TString plain = decryptor.Decrypt(TString(text.c_str()));
    if (text.find('\0') == std::string::npos &&
        std::string(plain.CStr(), static_cast<size_t>(plain.Length())) !=
            std::string(exact.begin(), exact.begin() + static_cast<long>(length)))
      __builtin_trap();
  }
}

void CheckCheatMode() {
  TSettings &settings = TSettings::Instance();
  const TString code = settings.Get("cheatcode", "");
  const TString key = settings.Get("encryptionkey", "");
  if (code.Length() == 0 || key.Length() == 0) return;
  const TString plain = TStringDecryptor(key).Decrypt(code);
  const bool expected = plain.Length() > 0 && plain == settings.Get("computerid", "");
  if (settings.Get("cheatmode", "") != TString(expected ? "1" : "0")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  TSettings::Instance().Clear();
  ClearAssetPaths();

  RegisterMemoryFile("fuzz/settings.xml", input.data(), static_cast<uint32_t>(input.size()));
  LoadSettingsFile("fuzz/settings.xml");
  // The file may have stored a key or a code; the mode follows them once both are there.
  EvaluateCheatMode();
  CheckCheatMode();

  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < 3 && at <= input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    lines.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  lines.resize(3);
  TSettings::Instance().Clear();
  SetConfig("computerid", lines[2].c_str());
  SetConfig("encryptionkey", lines[0].c_str());
  SetConfig("cheatcode", lines[1].c_str());
  CheckCheatMode();
  IsCommandLineSettingAllowed(lines[0].c_str());

  const TStringDecryptor decryptor(lines[0].c_str());
  CheckDecipherer(decryptor, lines[1], true);
  CheckDecipherer(decryptor, input, false);
  TStringDecryptor::DeriveKeyText(lines[0].c_str());

  TSettings::Instance().Clear();
  ClearAssetPaths();
  return 0;
}
