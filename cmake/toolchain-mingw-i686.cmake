# Cross build for 32-bit Windows with Debian's MinGW-w64 (i686).
#   cmake --preset windows
# ScopeSettings.cmake adds -msse2 -mfpmath=sse for this processor.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SCOPE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
