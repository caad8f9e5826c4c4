// Under the address sanitizer a write past the particle pool, up to a whole record beyond it, or just
// before it is reported where it happens, for a small pool and for one of whole pages.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "tests/support/overrun.h"

namespace {

TEST(ParticlePoolDeathTest, AWritePastEitherEndOfThePoolIsReported) {
  MG_REQUIRE_ADDRESS_SANITIZER();
  for (int count : {3, 20000}) {
    TLuaParticleSystem system;
    const std::string script = "SetNumParticles(" + std::to_string(count) + ")\npVelocity = Allocate(2)\n";
    ASSERT_TRUE(system.Load(script.c_str()));
    TParticleCollection& pool = system.GetCollection();
    ASSERT_EQ(pool.GetCapacity(), count);
    auto* storage = const_cast<float*>(pool.GetStorage());
    ASSERT_NE(storage, nullptr);
    const auto bytes = static_cast<std::ptrdiff_t>(count) * pool.GetStride();
    for (std::ptrdiff_t offset : {bytes, bytes + pool.GetStride() - 1, std::ptrdiff_t(-1)})
      MG_EXPECT_OVERRUN_CAUGHT(storage, offset) << " of a pool of " << count;
  }
}

}  // namespace
