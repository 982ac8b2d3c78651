# Compiler settings of every target of the project. Targets link scope_settings
# PRIVATE (the test support library, built only here, passes it on): none of it
# reaches a consumer of the installed libraries.
add_library(scope_settings INTERFACE)
target_include_directories(scope_settings INTERFACE
  ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/include)
target_compile_options(scope_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  $<$<BOOL:${SCOPE_WERROR}>:-Werror>
  # Every build computes in IEEE double without fused multiply-add, so the
  # truncated integers come out the same on every platform.
  -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  # Applications built with other compilers call the exports with a stack
  # aligned to 4 bytes only: functions that keep SSE values on the stack
  # realign it themselves rather than assume 16.
  target_compile_options(scope_settings INTERFACE -msse2 -mfpmath=sse
                         -mincoming-stack-boundary=2)
endif()

if(MINGW)
  # MinGW's own C99 printf family instead of msvcrt's, which knows neither %zu
  # nor %lld: formatted text comes out as on Linux. It is linked in statically.
  target_compile_definitions(scope_settings INTERFACE __USE_MINGW_ANSI_STDIO=1)
endif()
if(WIN32)
  # The DLLs and the programs that load them share one folder, where Windows
  # looks for a program's DLLs first.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endif()

# SCOPE_SANITIZE: OFF, address (AddressSanitizer with UBSan, float-cast-overflow
# included; ON means the same) or thread (ThreadSanitizer).
set(SCOPE_SANITIZE OFF CACHE STRING "Sanitizers: OFF, address (ASan+UBSan) or thread (TSan)")
set_property(CACHE SCOPE_SANITIZE PROPERTY STRINGS OFF address thread)
string(TOLOWER "${SCOPE_SANITIZE}" _scope_sanitize)
if(_scope_sanitize MATCHES "^(on|address)$")
  set(_scope_sanitizers address,undefined,float-cast-overflow)
  target_compile_options(scope_settings INTERFACE
    -fsanitize=${_scope_sanitizers}
    -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  target_link_options(scope_settings INTERFACE -fsanitize=${_scope_sanitizers})
elseif(_scope_sanitize STREQUAL "thread")
  target_compile_options(scope_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(scope_settings INTERFACE -fsanitize=thread)
elseif(NOT _scope_sanitize MATCHES "^(off|)$")
  message(FATAL_ERROR "SCOPE_SANITIZE is OFF, address or thread, not '${SCOPE_SANITIZE}'")
endif()

# SCOPE_COVERAGE: gcov's line counters in every target (GCC; the coverage
# preset, scripts/coverage.sh). Each object file keeps its own counts, so an
# object linked into several programs sums the runs of all of them.
option(SCOPE_COVERAGE "Instrument every target for gcov line coverage (GCC)" OFF)
if(SCOPE_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "SCOPE_COVERAGE needs GCC (gcov reads its notes), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # Atomic counter updates: the worker threads and the tests' threads run the
  # same lines at once, and racing increments would leave counts gcov cannot
  # reconcile (negative ones).
  target_compile_options(scope_settings INTERFACE --coverage -fprofile-update=atomic)
  target_link_options(scope_settings INTERFACE --coverage -fprofile-update=atomic)
endif()

# The source files of a target for the platform being built: the common ones,
# then those of LINUX (every non-Windows build) or WIN32.
#   scope_platform_sources(out COMMON a.cpp ... LINUX b.cpp ... WIN32 c.cpp ...)
# A Windows build of a target whose Win32 list is still empty while its Linux
# one is not stops here, rather than at a link error.
function(scope_platform_sources out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMMON;LINUX;WIN32")
  if(WIN32)
    if(arg_LINUX AND NOT arg_WIN32)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: the Win32 backends are not written yet")
    endif()
    set(platform ${arg_WIN32})
  else()
    set(platform ${arg_LINUX})
  endif()
  set(${out} ${arg_COMMON} ${platform} PARENT_SCOPE)
  # Every source file in the folder must be in one of the lists: a file that
  # is in none would silently not be built.
  file(GLOB_RECURSE present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(REMOVE_ITEM present ${arg_COMMON} ${arg_LINUX} ${arg_WIN32})
  if(present)
    list(JOIN present ", " present)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt: no source list names ${present}")
  endif()
endfunction()

# One of the installed shared libraries: built with our settings, its public
# headers in include/, versioned, its dynamic symbols those of the export table.
function(scope_shared_library target)
  target_link_libraries(${target} PRIVATE scope_settings)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  if(WIN32)
    # scopelink.dll, not MinGW's libscopelink.dll: applications load the DLLs by
    # these names. The import libraries keep the lib prefix (libscopelink.dll.a).
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
  scope_export_table(${target})
  add_library(scope::${target} ALIAS ${target})
endfunction()


# A header-only library of the host (/usr/include) for a cross build, whose
# find calls look under the MinGW root only: a folder in the build tree that
# holds links to the library's own headers and nothing else, so the host's C
# library headers beside them stay out of the include path.
#   scope_header_only_include(out asio asio.hpp)
function(scope_header_only_include out)
  set(folder ${PROJECT_BINARY_DIR}/host-headers/${ARGV1})
  file(MAKE_DIRECTORY ${folder})
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${name})
      message(FATAL_ERROR "/usr/include/${name} is missing: install the header-only library")
    endif()
    file(CREATE_LINK /usr/include/${name} ${folder}/${name} SYMBOLIC)
  endforeach()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()
