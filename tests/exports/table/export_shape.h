#pragma once
// The shape of a function type in the export table's terms: the category of
// its result and of each argument, taken from the declaration alone.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "exports/export_table.h"

namespace scope::test {

using exports::Type;

template <class T>
constexpr Type categoryOf() {
    if constexpr (std::is_void_v<T>) {
        return Type::Void;
    } else if constexpr (std::is_pointer_v<T>) {
        return Type::Pointer;
    } else if constexpr (std::is_same_v<T, double>) {
        return Type::Double;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                         std::is_unsigned_v<T>) {
        switch (sizeof(T)) {
        case 1: return Type::U8;
        case 2: return Type::U16;
        case 4: return Type::U32;
        case 8: return Type::U64;
        default: return Type::Other;
        }
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 4) {
        return Type::I32;
    } else {
        return Type::Other;
    }
}

struct Shape {
    Type result;
    std::size_t argumentCount;
    std::array<Type, exports::kMaxArguments> arguments;
};

template <class Function>
struct ShapeOf;

template <class Result, class... Arguments>
struct ShapeOf<Result(Arguments...)> {
    static_assert(sizeof...(Arguments) <= exports::kMaxArguments,
                  "more arguments than any export of the table has");
    static constexpr Shape value{
        categoryOf<Result>(), sizeof...(Arguments), {categoryOf<Arguments>()...}};
};

// The shape of a declared function, e.g. shapeOf<decltype(dsoSearchDevice)>().
template <class Function>
constexpr Shape shapeOf() {
    return ShapeOf<Function>::value;
}

// The table's row of an export; not a constant expression for a name the
// table lacks.
constexpr const exports::Export &exportNamed(std::string_view name) {
    for (const auto &row : exports::kExports)
        if (row.name == name) return row;
    throw "not in the export table";
}

constexpr bool sameArgumentCategories(const Shape &shape, const exports::Export &row) {
    if (shape.argumentCount != row.argumentCount) return false;
    for (std::size_t i = 0; i < row.argumentCount; ++i)
        if (shape.arguments[i] != row.arguments[i]) return false;
    return true;
}

}  // namespace scope::test

// Fails the compilation where a header declares `name` with another result
// category, argument count or argument category than the export table gives.
#define SCOPE_EXPECT_DECLARED_AS_IN_TABLE(library, name)                                          \
    static_assert(::scope::test::shapeOf<decltype(name)>().result ==                              \
                      ::scope::test::exportNamed(#name).result,                                   \
                  #name ": the header's result type differs from the export table");              \
    static_assert(::scope::test::shapeOf<decltype(name)>().argumentCount ==                       \
                      ::scope::test::exportNamed(#name).argumentCount,                            \
                  #name ": the header's argument count differs from the export table");           \
    static_assert(::scope::test::sameArgumentCategories(::scope::test::shapeOf<decltype(name)>(), \
                                                        ::scope::test::exportNamed(#name)),       \
                  #name ": an argument's type differs from the export table");
