#pragma once
// The entry point every target defines; libFuzzer calls it, and so does the
// plain driver (replay_main.cpp) of the builds without libFuzzer.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

namespace scope::fuzz {
// The most calls one input makes.
inline constexpr int kMaxCalls = 64;
}  // namespace scope::fuzz
