// The limits every fuzz target runs under: smaller than the product's, so
// that each input runs fast; the checks against them are what is tested.
#ifndef TILVEX_FUZZ_FUZZ_LIMITS_H_
#define TILVEX_FUZZ_FUZZ_LIMITS_H_

#include <cstdint>

#include "picture/limits.h"

namespace tilvex {

inline void UseFuzzLimits() { SetDecodeLimits(DecodeLimits{std::int64_t{1} << 22}); }

}  // namespace tilvex

#endif  // TILVEX_FUZZ_FUZZ_LIMITS_H_
