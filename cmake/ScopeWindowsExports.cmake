# The Windows side of the export table (included by ScopeExports.cmake), for
# the 32-bit (x86) and the 64-bit (x64) DLLs alike.
#
# On x86, scopelink and scopekit export __stdcall functions, whose C symbols
# GCC decorates as name@N (N: the bytes of the arguments). Each DLL gets a
# .def file that exports every built row of the table at its ordinal under its
# table symbol, mapped to the decorated internal symbol:
#     dsoForceTrigger = dsoForceTrigger@4 @1
#     _dsoSetTrigIn@32 = dsoSetTrigIn@32 @34
# The DLLs link without --kill-at, which would also strip the "@32" the
# decorated exports must keep, and with --disable-stdcall-fixup, so that an
# internal symbol that does not exist (a wrong argument count in the table)
# stops the link instead of being resolved to a near name.
#
# ld's own import library is of no use with this form: it names each import
# after the exported name (_dsoForceTrigger), while a caller of the header's
# declaration references _dsoForceTrigger@4. ld's other form, "internal
# @ordinal == exported", gives the right import library but sorts the DLL's
# name table by the internal names, so a lookup by name (GetProcAddress and
# the loader search it by bisection) misses exports. Each library's import
# library is therefore made by dlltool from a second file of that form,
# <library>.imports.def,
#     dsoForceTrigger@4 @1 == dsoForceTrigger
#     dsoSetTrigIn@32 @34 == _dsoSetTrigIn@32
# and replaces ld's after the link. The same file is installed as
# lib/<library>.def, for making the import library anew with dlltool, as
# docs/windows.md tells; --kill-at would change nothing in it, since every
# decorated symbol names its export after "==".
#
# x64 has one calling convention and no decoration: every function, the nine
# that x86 exports under decorated names included, is exported under its
# plain name at the same ordinal (dsoSetTrigIn @34), and the same code writes
# the same two files, whose lines then all take the plain form.
#
# scopesim's functions use the C calling convention: plain names, no ordinals.

set(SCOPE_STDCALL_LIBRARIES scopelink scopekit)
set(SCOPE_WINDOWS_GENERATED_DIR ${SCOPE_GENERATED_DIR}/windows)
# The architecture of a Windows build: x86 (decorated __stdcall symbols) or
# x64 (plain names). The table's symbol column is always checked in its x86
# form, whatever is built.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SCOPE_WINDOWS_ARCH x64)
else()
  set(SCOPE_WINDOWS_ARCH x86)
endif()
# Stack bytes of one argument of each table type on x86.
set(_scope_slot_bytes_u32 4)
set(_scope_slot_bytes_i32 4)
set(_scope_slot_bytes_u8 4)
set(_scope_slot_bytes_ptr 4)
set(_scope_slot_bytes_double 8)

# The x86 symbol of the row being collected: name@N for a stdcall library.
macro(_scope_x86_internal_symbol out)
  if(row_library IN_LIST SCOPE_STDCALL_LIBRARIES)
    set(_bytes 0)
    foreach(_argument IN LISTS row_arguments)
      math(EXPR _bytes "${_bytes} + ${_scope_slot_bytes_${_argument}}")
    endforeach()
    set(${out} "${row_name}@${_bytes}")
  else()
    set(${out} ${row_name})
  endif()
endmacro()

# The line of a DLL's .def that exports `internal` as `symbol`, `at` (" @n"
# or empty) its ordinal.
function(_scope_dll_def_line out symbol internal at)
  if(internal STREQUAL symbol)
    set(${out} "    ${symbol}${at}\n" PARENT_SCOPE)
  else()
    set(${out} "    ${symbol} = ${internal}${at}\n" PARENT_SCOPE)
  endif()
endfunction()

# For one parsed row (the row_* variables of _scope_parse_export_row), in the
# scope of _scope_generate_exports: checks its Windows symbol and appends its
# lines to def_<library> and imports_def_<library> and
# its "ordinal:name:symbol" (the symbol this architecture exports) to
# expected_<library>. Every built row is also kept as the global property
# SCOPE_WINDOWS_<library>_<name> (internal symbol, ordinal, exported symbol)
# and SCOPE_WINDOWS_<library>_ORDINAL_<ordinal> (its name) for
# scope_ordinal_binding.
macro(_scope_collect_windows_export line)
  _scope_x86_internal_symbol(_x86_internal)
  if(NOT row_symbol STREQUAL row_name AND NOT row_symbol STREQUAL "_${_x86_internal}")
    _scope_table_error("${line}"
      "the symbol is the plain name or the decorated _${_x86_internal}")
  endif()
  if(SCOPE_WINDOWS_ARCH STREQUAL "x86")
    set(_internal ${_x86_internal})
    set(_symbol ${row_symbol})
    set(_note "")
  else()
    set(_internal ${row_name})
    set(_symbol ${row_name})
    # A line of its own: ld takes ';' for a comment only at a line's start.
    if(row_symbol STREQUAL row_name)
      set(_note "")
    else()
      set(_note "    ; ${row_symbol} on x86\n")
    endif()
  endif()

  if(row_status STREQUAL "built")
    if(row_ordinal STREQUAL "-")
      set(_at "")
    else()
      set(_at " @${row_ordinal}")
      set_property(GLOBAL PROPERTY SCOPE_WINDOWS_${row_library}_ORDINAL_${row_ordinal} ${row_name})
    endif()
    set_property(GLOBAL PROPERTY SCOPE_WINDOWS_${row_library}_${row_name}
                 "${_internal};${row_ordinal};${_symbol}")
    list(APPEND expected_${row_library} "${row_ordinal}:${row_name}:${_symbol}")
    _scope_dll_def_line(_def_line ${_symbol} ${_internal} "${_at}")
    string(APPEND def_${row_library} "${_note}${_def_line}")
    if(_internal STREQUAL _symbol)
      string(APPEND imports_def_${row_library} "${_note}    ${_symbol}${_at}\n")
    else()
      string(APPEND imports_def_${row_library} "    ${_internal}${_at} == ${_symbol}\n")
    endif()
  endif()
endmacro()

# Writes <library>.def and <library>.imports.def from what
# _scope_collect_windows_export gathered, and expected_exports.cmake, the
# built rows as "ordinal:name:symbol" lists for the check of the DLLs' tables
# (tests/windows).
macro(_scope_write_windows_defs)
  set(_expected "# Generated from cmake/exports.txt: the built exports of the ${SCOPE_WINDOWS_ARCH} DLLs as ordinal:name:symbol.\n")
  foreach(_library IN LISTS SCOPE_EXPORT_LIBRARIES)
    string(APPEND _expected "set(expected_${_library} \"${expected_${_library}}\")\n")
  endforeach()
  _scope_write_if_changed(${SCOPE_WINDOWS_GENERATED_DIR}/expected_exports.cmake "${_expected}")
  get_filename_component(_dlltool "${CMAKE_DLLTOOL}" NAME)
  if(SCOPE_WINDOWS_ARCH STREQUAL "x64")
    set(_why
"; x64 has a single calling convention, so no symbol is decorated: every
; function is exported under its plain name at its x86 ordinal, those that
; the x86 scopelink.dll exports under __stdcall names (_dsoSetTrigIn@32) too.
")
    set(_line_form "")
  else()
    set(_why "")
    set(_line_form
"; A __stdcall function's line gives the symbol a caller refers to, name@N
; (N: the bytes of its arguments), its ordinal, and after \"==\" the name the
; DLL exports it under: dsoForceTrigger@4 @1 == dsoForceTrigger.
")
  endif()
  foreach(_library IN LISTS SCOPE_EXPORT_LIBRARIES)
    # scopesim uses the C calling convention on both: nothing to explain.
    set(_def_why "")
    set(_imports_why "")
    if(_library IN_LIST SCOPE_STDCALL_LIBRARIES)
      set(_def_why "${_why}")
      set(_imports_why "${_why}${_line_form}")
    endif()
    _scope_write_if_changed(${SCOPE_WINDOWS_GENERATED_DIR}/${_library}.def
"; Generated from cmake/exports.txt: the exports of ${_library}.dll (${SCOPE_WINDOWS_ARCH}).
${_def_why}LIBRARY ${_library}.dll
EXPORTS
${def_${_library}}")
    _scope_write_if_changed(${SCOPE_WINDOWS_GENERATED_DIR}/${_library}.imports.def
"; Generated from cmake/exports.txt: the exports of ${_library}.dll (${SCOPE_WINDOWS_ARCH}), for
; making its import library with MinGW's dlltool:
;   ${_dlltool} -d ${_library}.def -l lib${_library}.dll.a
${_imports_why}LIBRARY ${_library}.dll
EXPORTS
${imports_def_${_library}}")
  endforeach()
endmacro()

# The exports of a DLL from its .def file, and its import library from dlltool.
function(_scope_windows_export_table target)
  set(def ${SCOPE_WINDOWS_GENERATED_DIR}/${target}.def)
  set(imports_def ${SCOPE_WINDOWS_GENERATED_DIR}/${target}.imports.def)
  target_sources(${target} PRIVATE ${def})
  if(SCOPE_WINDOWS_ARCH STREQUAL "x86")
    target_link_options(${target} PRIVATE "LINKER:--disable-stdcall-fixup")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${imports_def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --input-def ${imports_def}
            --output-lib $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of ${target}.dll"
    VERBATIM)
endfunction()

# The table row of `library`'s built export at `ordinal`, for `user`, which
# stops the configuration when there is none.
function(_scope_windows_export_at out library ordinal user)
  get_property(name GLOBAL PROPERTY SCOPE_WINDOWS_${library}_ORDINAL_${ordinal})
  if(NOT name)
    message(FATAL_ERROR "${user}: no built export of ${library} has ordinal ${ordinal}")
  endif()
  get_property(row GLOBAL PROPERTY SCOPE_WINDOWS_${library}_${name})
  set(${out} "${row}" PARENT_SCOPE)
endfunction()

# Links `target` against `library`: on Windows by export ordinal only,
# through an import library of its own that lists the ORDINALS without names;
# elsewhere by the ordinary dynamic link. An export the target calls that is
# not in the list does not link. The ordinals are kept as the target's
# property SCOPE_BOUND_ORDINALS (for a stand-in of `library` in the tests).
#   scope_ordinal_binding(scopekit LIBRARY scopelink ORDINALS 1 2 ...)
function(scope_ordinal_binding target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY" "ORDINALS")
  if(NOT WIN32)
    target_link_libraries(${target} PRIVATE ${arg_LIBRARY})
    return()
  endif()

  set(entries "")
  foreach(ordinal IN LISTS arg_ORDINALS)
    _scope_windows_export_at(row ${arg_LIBRARY} ${ordinal} ${target})
    list(GET row 0 internal)
    string(APPEND entries "    ${internal} @${ordinal} NONAME\n")
  endforeach()
  set_property(TARGET ${target} PROPERTY SCOPE_BOUND_ORDINALS ${arg_ORDINALS})

  set(def ${SCOPE_WINDOWS_GENERATED_DIR}/${target}-binds-${arg_LIBRARY}.def)
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${target}-binds-${arg_LIBRARY}.a)
  _scope_write_if_changed(${def}
"; Generated by scope_ordinal_binding: what ${target}.dll imports from ${arg_LIBRARY}.dll.
LIBRARY ${arg_LIBRARY}.dll
EXPORTS
${entries}")
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-lib ${implib}
    DEPENDS ${def}
    COMMENT "Import library of ${arg_LIBRARY}.dll by ordinal for ${target}"
    VERBATIM)
  add_custom_target(${target}_binds_${arg_LIBRARY} DEPENDS ${implib})
  add_dependencies(${target} ${target}_binds_${arg_LIBRARY} ${arg_LIBRARY})
  target_link_libraries(${target} PRIVATE ${implib})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${implib})
endfunction()

# Gives the DLL `target` those exports of `library` that have the ORDINALS,
# each under the symbol and at the ordinal that `library`'s own .def gives it:
# a stand-in for `library` that offers only them (tests/windows).
#   scope_windows_export_subset(standin LIBRARY scopelink ORDINALS 1 2 ...)
function(scope_windows_export_subset target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY" "ORDINALS")
  set(entries "")
  foreach(ordinal IN LISTS arg_ORDINALS)
    _scope_windows_export_at(row ${arg_LIBRARY} ${ordinal} ${target})
    list(GET row 0 internal)
    list(GET row 2 symbol)
    _scope_dll_def_line(line ${symbol} ${internal} " @${ordinal}")
    string(APPEND entries "${line}")
  endforeach()
  set(def ${SCOPE_WINDOWS_GENERATED_DIR}/${target}.def)
  _scope_write_if_changed(${def}
"; Generated by scope_windows_export_subset: ${arg_LIBRARY}.dll's exports at ${arg_ORDINALS}.
LIBRARY ${arg_LIBRARY}.dll
EXPORTS
${entries}")
  target_sources(${target} PRIVATE ${def})
  if(SCOPE_WINDOWS_ARCH STREQUAL "x86")
    target_link_options(${target} PRIVATE "LINKER:--disable-stdcall-fixup")
  endif()
endfunction()
