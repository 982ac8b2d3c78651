# Cross build for 64-bit Windows with Debian's MinGW-w64 (x86_64), as the
# 32-bit build (toolchain-mingw-i686.cmake).
#   cmake --preset windows64
# x86-64 computes in SSE2 already: ScopeSettings.cmake adds nothing for it.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SCOPE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
