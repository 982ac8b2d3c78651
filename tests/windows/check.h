#pragma once
// The few checks a Windows test program needs without a test framework:
// check() prints each failure with its place, finish() gives the exit status.

#include <cstdio>
#include <source_location>

namespace scope::wintest {

inline int &failureCount() {
    static int failures = 0;
    return failures;
}

// True when `condition` holds; otherwise prints `what` and where.
inline bool check(bool condition, const char *what,
                  std::source_location where = std::source_location::current()) {
    if (!condition) {
        std::printf("FAIL %s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
                    what);
        ++failureCount();
    }
    return condition;
}

// The program's exit status: 0 when no check failed.
inline int finish(const char *program) {
    std::printf("%s: %d failures\n", program, failureCount());
    return failureCount() == 0 ? 0 : 1;
}

}  // namespace scope::wintest
