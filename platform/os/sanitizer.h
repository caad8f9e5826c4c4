// Whether this build runs under the address sanitizer: memory it cannot watch by itself (pages of our
// own, the allocator's figures) is then told to it or read from it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MG_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MG_ADDRESS_SANITIZER 1
#endif
#endif

namespace plat {

#ifdef MG_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace plat
