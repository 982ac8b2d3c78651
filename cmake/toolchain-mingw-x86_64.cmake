# Cross build for 64-bit Windows with Debian's MinGW-w64 (x86_64), posix
# thread model, as the 32-bit build (toolchain-mingw-i686.cmake): the
# simulator and the test programs use std::thread and std::mutex. libgcc,
# libstdc++ and libwinpthread are linked statically, so the DLLs and programs
# need nothing beyond the Windows system DLLs.
#   cmake --preset windows64
set(CMAKE_SYSTEM_NAME Windows)
# x86-64 computes in SSE2 already: ScopeSettings.cmake adds nothing for it.
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SCOPE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SCOPE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SCOPE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SCOPE_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${SCOPE_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${SCOPE_MINGW_TRIPLET}-objdump)

# Packages built for Windows are found under the MinGW root and under any
# root given with -DCMAKE_FIND_ROOT_PATH (an installed scope package).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SCOPE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Test programs run under 64-bit Wine, each in the build's own Wine prefix
# (wine-run.sh picks the prefix's architecture from the program).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
