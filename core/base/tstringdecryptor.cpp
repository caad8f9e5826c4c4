// Deciphering of base64 Blowfish texts, and the developer cheat mode built on it.
#include "core/base/tstringdecryptor.h"

#include <cstring>
#include <vector>

#include "core/base/base64.h"
#include "core/base/tsettings.h"

namespace {

// Part of the key every cheat code is made with; changing either breaks the existing codes.
const char kKeyFiller[] = "MMMMMMMMMMMM";
const char kKeyEnding[] = "TSK";
// Twelve base64 characters carry 12 * 6 = 72 bits, the 9 bytes the constructor makes room for.
constexpr int kKeyTextLength = 12;

}  // namespace

TString TStringDecryptor::DeriveKeyText(const TString& keyText) {
  TString key = keyText;
  // The filler is itself 12 long, so even an empty key text reaches full length: 4 characters grow
  // to 16 and are cut to 12.
  if (key.Length() != kKeyTextLength) key = (key + TString(kKeyFiller)).Substr(0, kKeyTextLength);
  // Reading at offset 9 is valid because the key is exactly 12 long by now.
  if (std::strcmp(key.CStr() + 9, kKeyEnding) != 0) key = key.Substr(0, 9) + TString(kKeyEnding);
  return key;
}

TStringDecryptor::TStringDecryptor(const TString& keyText) {
  TString key = DeriveKeyText(keyText);
  uint8_t bytes[9];
  int length = Base64Decode(bytes, key.CStr(), kKeyTextLength);
  m_cipher.SetKey(bytes, length);
}

int TStringDecryptor::DecryptBuffer(const char* data, int n, uint8_t* out, int capacity, bool isBase64) const {
  if (!data || n <= 0) return 0;
  std::vector<uint8_t> bytes;
  if (isBase64) {
    bytes.resize(size_t(Base64DecodedSize(n)));
    // The first resize makes room for the decoder, and this one cuts the buffer to the count it
    // returns.
    bytes.resize(size_t(Base64Decode(bytes.data(), data, n)));
  } else {
    bytes.assign(data, data + n);
  }
  std::vector<uint8_t> plain = m_cipher.DecryptBuffer(bytes.data(), int(bytes.size()));
  int length = int(plain.size());
  // Returning 0 means either that the result was copied or that there was none, so a caller asks
  // for the size first.
  if (out && capacity >= length) {
    if (length > 0) std::memcpy(out, plain.data(), size_t(length));
    return 0;
  }
  return length;
}

TString TStringDecryptor::Decrypt(const TString& text) const {
  // The size query deciphers everything once, and the call below does it again to fetch the bytes.
  int needed = DecryptBuffer(text.CStr(), text.Length(), nullptr, 0, true);
  if (needed <= 0) return TString();
  std::vector<uint8_t> buffer(static_cast<size_t>(needed));
  DecryptBuffer(text.CStr(), text.Length(), buffer.data(), needed, true);
  const char* chars = reinterpret_cast<const char*>(buffer.data());
  int length = 0;
  while (length < needed && chars[length] != 0) ++length;
  return TString(chars, length);
}

void EvaluateCheatMode() {
  TSettings& settings = TSettings::Instance();
  // Lookup creates a missing key as "" and raises the settings revision, even when the function
  // then returns early.
  TString code = settings.Lookup("cheatcode");
  TString keyText = settings.Lookup("encryptionkey");
  if (code.Length() == 0 || keyText.Length() == 0) return;
  TString plain = TStringDecryptor(keyText).Decrypt(code);
  // A code that deciphers to nothing never matches, not even a missing identifier.
  bool match = plain.Length() > 0 && plain == settings.Lookup("computerid");
  // Called from within SetConfig when a code or key is stored. It does not recurse further,
  // because "cheatmode" is not one of the keys that start an evaluation.
  SetConfig("cheatmode", match ? "1" : "0");
}
