# Compiler settings shared by every target of the project.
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
  target_compile_options(scope_settings INTERFACE -msse2 -mfpmath=sse)
endif()
if(SCOPE_SANITIZE)
  target_compile_options(scope_settings INTERFACE
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  target_link_options(scope_settings INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

# Restricts a shared library's dynamic symbol table to the names of a version
# script (one "name;" per line between "global:" and "local: *;").
function(scope_export_map target map)
  if(NOT WIN32)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
