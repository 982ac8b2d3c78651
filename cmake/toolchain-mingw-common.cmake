# What both MinGW-w64 cross builds share, for the triplet that
# SCOPE_MINGW_TRIPLET names: Debian's posix-thread-model compilers (the
# simulator and the test programs use std::thread and std::mutex, which the
# win32 model of GCC 12 lacks), the MinGW root for packages, a static libgcc,
# libstdc++ and libwinpthread (so the DLLs and programs need nothing beyond the
# Windows system DLLs), and Wine to run the test programs.
set(CMAKE_SYSTEM_NAME Windows)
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

# Test programs run under Wine, each in the build's own Wine prefix
# (wine-run.sh picks the prefix's architecture from the program).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
