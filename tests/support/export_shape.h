#pragma once
// Compile-time checks of an export's argument count and result width.

#include <cstddef>
#include <type_traits>

#include "scope/abi.h"

namespace scope::test {

template <class Result, class... Args>
constexpr bool hasArgumentCount(Result (SCOPE_CALL *)(Args...), std::size_t arguments) {
    return sizeof...(Args) == arguments;
}

template <class Result, class... Args>
Result resultOf(Result (SCOPE_CALL *)(Args...));

}  // namespace scope::test

// name, result type, argument count
#define EXPECT_EXPORT(name, result, arguments)                                            \
    static_assert(::scope::test::hasArgumentCount(&name, arguments),                      \
                  #name " argument count");                                               \
    static_assert(std::is_same_v<decltype(::scope::test::resultOf(&name)), result>, #name \
                  " result width")
