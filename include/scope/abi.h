/* Calling convention and visibility of every export of the scope libraries. */
#ifndef SCOPE_ABI_H
#define SCOPE_ABI_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
/* Under __stdcall the callee pops the arguments, so callers and library must agree on it. */
#define SCOPE_CALL __stdcall
#else
#define SCOPE_CALL
#endif

#if defined(_WIN32)
#define SCOPE_API
#elif defined(__GNUC__)
/* Keeps the exports visible when the library is built with hidden visibility by default. */
#define SCOPE_API __attribute__((visibility("default")))
#else
#define SCOPE_API
#endif

#ifdef __cplusplus
#define SCOPE_EXTERN_C_BEGIN extern "C" {
#define SCOPE_EXTERN_C_END }
/* C++ and C11 spell the same compile-time check differently. */
#define SCOPE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define SCOPE_EXTERN_C_BEGIN
#define SCOPE_EXTERN_C_END
#define SCOPE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif
