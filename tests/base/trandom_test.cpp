// Tests of TRandom against the published MT19937 reference outputs.
#include "core/base/trandom.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(TRandomTest, InitByArrayMatchesThePublishedOutputs) {
  const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  TRandom r;
  r.SeedByArray(key, 4);
  const uint32_t first[] = {
      1067595299u, 955945823u,  477289528u,  4107218783u, 4228976476u, 3344332714u, 3355579695u,
      227628506u,  810200273u,  2591290167u, 2560260675u, 3242736208u, 646746669u,  1479517882u,
      4245472273u, 1143372638u, 3863670494u, 3221021970u, 1773610557u, 1138697238u};
  for (uint32_t expected : first) EXPECT_EQ(r.Next(), expected);
  for (int i = 20; i < 990; ++i) r.Next();
  const uint32_t last[] = {988064871u,  3515461600u, 4089077232u, 2225147448u, 1249609188u,
                           2643151863u, 3896204135u, 2416995901u, 1397735321u, 3460025646u};
  for (uint32_t expected : last) EXPECT_EQ(r.Next(), expected);  // outputs 991 to 1000
}

TEST(TRandomTest, SeedMatchesInitGenrand) {
  TRandom r;
  r.Seed(5489);
  EXPECT_EQ(r.Next(), 3499211612u);
  for (int i = 2; i < 10000; ++i) r.Next();
  EXPECT_EQ(r.Next(), 4123659995u);  // the 10000th output for the seed 5489

  // The standard library's mt19937 is seeded by init_genrand too.
  for (uint32_t seed : {0u, 1u, 19650218u, 0x80000000u, 0xFFFFFFFFu}) {
    TRandom ours;
    ours.Seed(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(ours.Next(), reference()) << seed << " at " << i;
  }
}

TEST(TRandomTest, DefaultGeneratorsRepeatTheDefaultKey) {
  TRandom a, b;
  // The reference init_by_array gives these for the default key.
  const uint32_t expected[] = {3734551226u, 2527198112u, 2434004870u};
  TRandom fresh;
  for (uint32_t v : expected) EXPECT_EQ(fresh.Next(), v);
  const uint32_t key[4] = {0xd4c4cf4bu, 0x3e2019a7u, 0xe6489797u, 0x5746fcb5u};
  TRandom keyed;
  keyed.Seed(1);
  keyed.SeedByArray(key, 4);
  for (int i = 0; i < 1300; ++i) {
    const uint32_t v = a.Next();
    ASSERT_EQ(v, b.Next()) << i;
    ASSERT_EQ(v, keyed.Next()) << i;
  }
}

TEST(TRandomTest, KeysLongerThanTheStateAndEmptyKeys) {
  static uint32_t longKey[700];
  for (int i = 0; i < 700; ++i) longKey[i] = static_cast<uint32_t>(i * 2654435761u);
  TRandom a, b;
  a.SeedByArray(longKey, 700);
  b.SeedByArray(longKey, 624);
  bool differs = false;
  for (int i = 0; i < 10; ++i) differs |= a.Next() != b.Next();
  EXPECT_TRUE(differs) << "key words past 624 must take part";

  // An empty key seeds like the single zero word instead of reading beyond the array.
  const uint32_t zero[1] = {0};
  TRandom empty, single;
  empty.SeedByArray(nullptr, 0);
  single.SeedByArray(zero, 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(empty.Next(), single.Next());
}

}  // namespace
