// Tests of Blowfish, base64, the key set-up of the string decryptor and the developer cheat mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/base64.h"
#include "core/base/tblowfish.h"
#include "core/base/tsettings.h"
#include "core/base/tstringdecryptor.h"

namespace {

void KeyBytes(uint64_t key, uint8_t out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(key >> (56 - 8 * i));
}

TEST(Blowfish, PublishedEcbVectors) {
  struct Vector {
    uint64_t key, plain, cipher;
  };
  const Vector vectors[] = {
      {0x0000000000000000ull, 0x0000000000000000ull, 0x4EF997456198DD78ull},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull},
      {0x3000000000000000ull, 0x1000000000000001ull, 0x7D856F9A613063F2ull},
      {0x1111111111111111ull, 0x1111111111111111ull, 0x2466DD878B963C9Dull},
      {0x0123456789ABCDEFull, 0x1111111111111111ull, 0x61F9C3802281B096ull},
      {0xFEDCBA9876543210ull, 0x0123456789ABCDEFull, 0x0ACEAB0FC6A0A28Dull},
  };
  for (const Vector& v : vectors) {
    uint8_t key[8];
    KeyBytes(v.key, key);
    TBlowfish cipher;
    cipher.SetKey(key, 8);
    uint32_t left = uint32_t(v.plain >> 32), right = uint32_t(v.plain);
    cipher.EncryptBlock(left, right);
    EXPECT_EQ((uint64_t(left) << 32) | right, v.cipher) << std::hex << v.key;
    cipher.DecryptBlock(left, right);
    EXPECT_EQ((uint64_t(left) << 32) | right, v.plain) << std::hex << v.key;
  }
}

TEST(Blowfish, PublishedVariableKeyLengthVectors) {
  // Prefixes of one key; plain text FEDCBA9876543210. The cipher is keyed with 9 bytes in use.
  const uint8_t key[] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69};
  const uint64_t expected[] = {0xF9AD597C49DB005Eull, 0xE91D21C1D961A6D6ull, 0xE9C2B70A1BC65CF3ull,
                               0xBE1E639408640F05ull, 0xB39E44481BDB1E6Eull, 0x9457AA83B1928C0Dull,
                               0x8BB77032F960629Dull, 0xE87A244E2CC85E82ull, 0x15750E7A4F4EC577ull};
  for (int length = 1; length <= 9; ++length) {
    TBlowfish cipher;
    cipher.SetKey(key, length);
    uint32_t left = 0xFEDCBA98, right = 0x76543210;
    cipher.EncryptBlock(left, right);
    EXPECT_EQ((uint64_t(left) << 32) | right, expected[length - 1]) << length;
  }
}

// Enciphers a text with the padding the program accepts: counted (each pad byte holds the
// count) or zeros.
std::vector<uint8_t> Encipher(const TBlowfish& cipher, std::string text, bool countedPadding) {
  size_t padding = 8 - text.size() % 8;
  if (countedPadding)
    text.append(padding, char(padding));
  else if (text.size() % 8)
    text.append(8 - text.size() % 8, '\0');
  std::vector<uint8_t> out(text.begin(), text.end());
  for (size_t at = 0; at < out.size(); at += 8) {
    uint32_t l = (uint32_t(out[at]) << 24) | (uint32_t(out[at + 1]) << 16) | (uint32_t(out[at + 2]) << 8) | out[at + 3];
    uint32_t r = (uint32_t(out[at + 4]) << 24) | (uint32_t(out[at + 5]) << 16) | (uint32_t(out[at + 6]) << 8) | out[at + 7];
    cipher.EncryptBlock(l, r);
    for (int i = 0; i < 4; ++i) {
      out[at + i] = uint8_t(l >> (24 - 8 * i));
      out[at + 4 + i] = uint8_t(r >> (24 - 8 * i));
    }
  }
  return out;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

TEST(Blowfish, DecryptBufferStripsCountedOrZeroPadding) {
  const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  TBlowfish cipher;
  cipher.SetKey(key, 9);
  struct Case {
    std::string text;
    bool counted;
    std::string expected;
  };
  const Case cases[] = {
      {"hello", true, "hello"},
      {"12345678", true, "12345678"},  // a whole block of padding follows
      {"hello", false, std::string("hello\0\0\0", 8)},  // zeros are kept, the reader stops at them
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sealed = Encipher(cipher, c.text, c.counted);
    std::vector<uint8_t> plain = cipher.DecryptBuffer(sealed.data(), int(sealed.size()));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), c.expected) << c.text;
  }
  // A padding count that cannot be right (negative or beyond the input) gives nothing.
  std::vector<uint8_t> bad = Encipher(cipher, std::string(7, 'x') + char(0x80), false);
  EXPECT_TRUE(cipher.DecryptBuffer(bad.data(), int(bad.size())).empty());
  bad = Encipher(cipher, std::string(7, 'x') + char(9), false);
  EXPECT_TRUE(cipher.DecryptBuffer(bad.data(), int(bad.size())).empty());
  EXPECT_TRUE(cipher.DecryptBuffer(nullptr, 0).empty());
}

TEST(Base64, DecodingCountsPaddingAndFillsShortGroups) {
  struct Case {
    const char* text;
    int count;
    std::string bytes;  // all written bytes
  };
  const Case cases[] = {
      {"TWFu", 3, "Man"},
      {"TWE=", 2, std::string("Ma\0", 3)},
      {"TQ==", 1, std::string("M\0\0", 3)},
      {"TWE", 2, std::string("Ma\0", 3)},  // read as if "=" followed
      {"TWFuTWFu", 6, "ManMan"},
      {"TW!u", 3, "M`."},  // a stray character counts as 0 bits
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    int n = int(strlen(c.text));
    std::vector<uint8_t> out(size_t(Base64DecodedSize(n)) + 1, 0xAA);
    EXPECT_EQ(Base64Decode(out.data(), c.text, n), c.count) << c.text;
    EXPECT_EQ(std::string(out.begin(), out.begin() + Base64DecodedSize(n)), c.bytes) << c.text;
    EXPECT_EQ(out.back(), 0xAA) << c.text;
  }
  EXPECT_EQ(Base64DecodedSize(5), 6);
}

TEST(StringDecryptor, KeyTextIsFilledOrCutToTwelveWithTheFixedEnding) {
  TString five = TStringDecryptor::DeriveKeyText("abcde");
  TString twenty = TStringDecryptor::DeriveKeyText("abcdefghijklmnopqrst");
  TString ending = five.Substr(9);
  ASSERT_EQ(five.Length(), 12);
  EXPECT_STREQ(five.Substr(0, 5).CStr(), "abcde");
  EXPECT_EQ(five.Substr(5, 4), TString(std::string(4, five.CharAt(5)).c_str()));  // the filler
  EXPECT_EQ(twenty, TString("abcdefghi") + ending);
  EXPECT_EQ(TStringDecryptor::DeriveKeyText(TString("123456789") + ending), TString("123456789") + ending);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ending.CharAt(i) >= 'A' && ending.CharAt(i) <= 'Z');
}

class CheatMode : public ::testing::Test {
 protected:
  void SetUp() override { TSettings::Instance().Clear(); }
  void TearDown() override { TSettings::Instance().Clear(); }

  // A cheat code as the developers make it: the machine identifier enciphered with the key
  // that "encryptionkey" gives, in base64.
  static std::string MakeCode(const char* encryptionKey, const char* computerId, bool countedPadding = true) {
    TString keyText = TStringDecryptor::DeriveKeyText(encryptionKey);
    uint8_t key[9];
    EXPECT_EQ(Base64Decode(key, keyText.CStr(), 12), 9);
    TBlowfish cipher;
    cipher.SetKey(key, 9);
    return Base64Encode(Encipher(cipher, computerId, countedPadding));
  }
};

TEST_F(CheatMode, ACodeForThisMachineTurnsCheatModeOn) {
  SetConfig("computerid", "A0B1C2D3E4F5G6H7");
  SetConfig("encryptionkey", "GameKey");
  EXPECT_STREQ(GetConfig("cheatmode", "unset").CStr(), "unset");  // no code yet
  SetConfig("cheatcode", MakeCode("GameKey", "A0B1C2D3E4F5G6H7").c_str());
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");
  EXPECT_TRUE(IsEnabled("cheatmode"));

  // Only storing the code or the key evaluates again.
  SetConfig("computerid", "another");
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");
  SetConfig("encryptionkey", "OtherKey");
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
}

TEST_F(CheatMode, ZeroPaddedCodesMatchToo) {
  SetConfig("computerid", "A0B1C2D3E4F5");  // not a whole number of blocks
  SetConfig("encryptionkey", "GameKey");
  SetConfig("cheatcode", MakeCode("GameKey", "A0B1C2D3E4F5", false).c_str());
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");
}

TEST_F(CheatMode, WrongCodesLeaveItOff) {
  SetConfig("computerid", "A0B1C2D3E4F5G6H7");
  SetConfig("encryptionkey", "GameKey");
  const std::string wrong[] = {
      MakeCode("GameKey", "Z0Z1Z2Z3Z4Z5Z6Z7"),  // another machine
      MakeCode("OtherKey", "A0B1C2D3E4F5G6H7"),  // another key
      "not base64 at all!",
  };
  for (const std::string& code : wrong) {
    SetConfig("cheatcode", code.c_str());
    EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0") << code;
  }
}

TEST_F(CheatMode, ACodeThatDeciphersToNothingNeverMatches) {
  // Without "computerid" the identifier reads as "", which an empty result must not match.
  SetConfig("encryptionkey", "GameKey");
  SetConfig("cheatcode", MakeCode("GameKey", "").c_str());
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
}

}  // namespace
