// Deciphering of base64 Blowfish texts, and the developer cheat mode built on it.
#pragma once

#include <cstdint>

#include "core/base/tblowfish.h"
#include "core/base/tstring.h"

class TStringDecryptor {
 public:
  // Keys the cipher with the 9 bytes that DeriveKeyText(keyText) decodes to.
  explicit TStringDecryptor(const TString& keyText);

  // Deciphers n bytes (base64-decoded first when isBase64). With out and a capacity that
  // holds the result, copies it and returns 0; otherwise returns the length it needs.
  int DecryptBuffer(const char* data, int n, uint8_t* out, int capacity, bool isBase64) const;
  // The deciphered base64 text up to its first zero byte; empty when nothing deciphers.
  TString Decrypt(const TString& text) const;

  // The 12 base64 characters behind a key text: the text cut or filled to 12 with the fixed
  // filler, then its last three replaced by the fixed ending. Codes are made with this key.
  static TString DeriveKeyText(const TString& keyText);

 private:
  TBlowfish m_cipher;
};

// Sets "cheatmode" to "1" when "cheatcode" deciphered with "encryptionkey" is "computerid",
// else "0"; changes nothing while either of the first two is empty. Storing "cheatcode" or
// "encryptionkey" runs it.
void EvaluateCheatMode();
