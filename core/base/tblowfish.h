// Blowfish block cipher in electronic code book mode, used to decipher short texts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TBlowfish {
 public:
  TBlowfish();
  TBlowfish(const TBlowfish&) = delete;
  TBlowfish& operator=(const TBlowfish&) = delete;

  // Resets the tables to their initial values and runs the key schedule; the key is used
  // cyclically, so any length from 1 byte works (the cipher is defined for 1 to 56).
  void SetKey(const uint8_t* key, int length);

  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;

  // Deciphers n bytes (zero-padded to whole blocks) and strips the padding that the last
  // input byte counts; a count that cannot be right gives an empty result.
  std::vector<uint8_t> DecryptBuffer(const uint8_t* data, int n) const;

 private:
  void ResetTables();
  uint32_t Round(uint32_t x) const;

  std::unique_ptr<uint32_t[]> m_p;
  std::unique_ptr<uint32_t[]> m_s[4];
};
