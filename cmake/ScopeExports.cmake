# Reads cmake/exports.txt, the one table of every export, and makes from it
# what the build needs: a linker version script per library (a .def file per
# DLL and the import libraries' .def files on Windows, see
# ScopeWindowsExports.cmake) and the table as constexpr data for the tests
# (exports/export_table.h). All are written at configure time, and only when
# their content changes; editing the table re-runs the configuration.

set(SCOPE_EXPORT_TABLE ${PROJECT_SOURCE_DIR}/cmake/exports.txt)
set(SCOPE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${SCOPE_EXPORT_TABLE})

set(SCOPE_EXPORT_LIBRARIES scopelink scopekit scopesim scopeusb)
set(_scope_result_types void u8 u16 u32 u64 int double ptr)
set(_scope_argument_types u32 i32 u8 ptr double)
set(_scope_statuses built not-built-yet)
# Table spelling of the driver column -> the Driver enumerator of the
# generated header.
set(_scope_driver_held Held)
set(_scope_driver_none None)
set(_scope_driver_- NotScopelink)
# Table spelling -> the Type enumerator of the generated header.
set(_scope_type_void Void)
set(_scope_type_u8 U8)
set(_scope_type_u16 U16)
set(_scope_type_u32 U32)
set(_scope_type_u64 U64)
set(_scope_type_int I32)
set(_scope_type_i32 I32)
set(_scope_type_double Double)
set(_scope_type_ptr Pointer)

function(_scope_table_error line message)
  message(FATAL_ERROR "cmake/exports.txt: ${message}\n  in the line: ${line}")
endfunction()

# Splits one table line into the variables row_library, row_ordinal, row_name,
# row_symbol, row_result, row_arguments (a CMake list, empty for none),
# row_status, row_driver and row_subsystem, checking every column.
macro(_scope_parse_export_row line)
  set(_blank "[ \t]+")
  set(_word "([^ \t]+)")
  if(NOT "${line}" MATCHES
     "^${_word}${_blank}${_word}${_blank}${_word}${_blank}${_word}${_blank}${_word}${_blank}${_word}${_blank}${_word}${_blank}${_word}${_blank}(.*[^ \t])[ \t]*$")
    _scope_table_error("${line}" "expected nine columns")
  endif()
  set(row_library ${CMAKE_MATCH_1})
  set(row_ordinal ${CMAKE_MATCH_2})
  set(row_name ${CMAKE_MATCH_3})
  set(row_symbol ${CMAKE_MATCH_4})
  set(row_result ${CMAKE_MATCH_5})
  set(_arguments ${CMAKE_MATCH_6})
  set(row_status ${CMAKE_MATCH_7})
  set(row_driver ${CMAKE_MATCH_8})
  set(row_subsystem "${CMAKE_MATCH_9}")

  if(NOT row_library IN_LIST SCOPE_EXPORT_LIBRARIES)
    _scope_table_error("${line}" "unknown library ${row_library}")
  endif()
  if(NOT row_ordinal MATCHES "^(-|[1-9][0-9]*)$")
    _scope_table_error("${line}" "the ordinal is a positive number or -")
  endif()
  if(NOT row_name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    _scope_table_error("${line}" "the export is not a C name")
  endif()
  if(NOT row_symbol MATCHES "^_?[A-Za-z_][A-Za-z0-9_]*(@[0-9]+)?$")
    _scope_table_error("${line}" "the symbol is neither plain nor decorated")
  endif()
  if(NOT row_result IN_LIST _scope_result_types)
    _scope_table_error("${line}" "unknown result type ${row_result}")
  endif()
  if(_arguments STREQUAL "-")
    set(row_arguments "")
  else()
    string(REPLACE "," ";" row_arguments "${_arguments}")
  endif()
  foreach(_argument IN LISTS row_arguments)
    if(NOT _argument IN_LIST _scope_argument_types)
      _scope_table_error("${line}" "unknown argument type '${_argument}'")
    endif()
  endforeach()
  if(NOT row_status IN_LIST _scope_statuses)
    _scope_table_error("${line}" "unknown status ${row_status}")
  endif()
  if(row_library STREQUAL "scopelink")
    if(NOT row_driver MATCHES "^(held|none)$")
      _scope_table_error("${line}" "a scopelink export's driver table is held or none")
    endif()
  elseif(NOT row_driver STREQUAL "-")
    _scope_table_error("${line}" "only scopelink's exports hold a driver table: '-'")
  endif()
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/ScopeWindowsExports.cmake)

# Writes `content` to `path` unless the file already holds exactly that, so
# that nothing depending on it rebuilds after a configuration that changed
# nothing.
function(_scope_write_if_changed path content)
  set(staging ${path}.new)
  file(WRITE ${staging} "${content}")
  configure_file(${staging} ${path} COPYONLY)
  file(REMOVE ${staging})
endfunction()

function(_scope_generate_exports)
  file(STRINGS ${SCOPE_EXPORT_TABLE} lines)
  set(rows "")
  set(names "")
  set(built "")
  set(max_arguments 1)
  foreach(library IN LISTS SCOPE_EXPORT_LIBRARIES)
    set(map_${library} "")
    set(def_${library} "")
    set(imports_def_${library} "")
    set(exports_def_${library} "")
    set(expected_${library} "")
  endforeach()

  foreach(raw IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${raw}")
    if(line MATCHES "^[ \t]*$")
      continue()
    endif()
    _scope_parse_export_row("${line}")
    if(row_name IN_LIST names)
      _scope_table_error("${line}" "${row_name} is listed twice")
    endif()
    list(APPEND names ${row_name})
    _scope_collect_windows_export("${line}")

    string(APPEND map_${row_library} "    ${row_name};\n")
    if(row_status STREQUAL "built")
      string(APPEND built "    X(${row_library}, ${row_name}) \\\n")
      set(is_built true)
    else()
      set(is_built false)
    endif()

    set(types "")
    foreach(argument IN LISTS row_arguments)
      list(APPEND types "Type::${_scope_type_${argument}}")
    endforeach()
    list(LENGTH row_arguments count)
    if(count GREATER max_arguments)
      set(max_arguments ${count})
    endif()
    list(JOIN types ", " types)
    if(row_ordinal STREQUAL "-")
      set(ordinal 0)
    else()
      set(ordinal ${row_ordinal})
    endif()
    string(APPEND rows
      "    {Library::${row_library}, ${ordinal}, \"${row_name}\", \"${row_symbol}\", "
      "Type::${_scope_type_${row_result}}, ${count}, {${types}}, ${is_built}, Driver::${_scope_driver_${row_driver}}, \"${row_subsystem}\"},\n")
  endforeach()
  list(LENGTH names export_count)

  if(WIN32)
    _scope_write_windows_defs()
  endif()
  foreach(library IN LISTS SCOPE_EXPORT_LIBRARIES)
    _scope_write_if_changed(${SCOPE_GENERATED_DIR}/${library}.map
"/* Generated from cmake/exports.txt: the names lib${library} shows. */
{
  global:
${map_${library}}  local: *;
};
")
  endforeach()

  _scope_write_if_changed(${SCOPE_GENERATED_DIR}/exports/export_table.h
"// Generated from cmake/exports.txt by cmake/ScopeExports.cmake: edit the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scope::exports {

enum class Library : std::uint8_t { scopelink, scopekit, scopesim, scopeusb };

// The category of a result or of an argument slot. Other stands for any type
// that is none of them.
enum class Type : std::uint8_t { Void, U8, U16, U32, U64, I32, Double, Pointer, Other };

// Whether a scopelink export holds the attached driver table for its whole run
// (it reaches a unit or pauses) or takes none; the other libraries' exports
// hold no table of their own.
enum class Driver : std::uint8_t { Held, None, NotScopelink };

inline constexpr std::size_t kMaxArguments = ${max_arguments};

struct Export {
    Library library;
    std::uint16_t ordinal;  // 0: none
    std::string_view name;
    std::string_view win32Symbol;
    Type result;
    std::size_t argumentCount;
    std::array<Type, kMaxArguments> arguments;  // the first argumentCount hold
    bool built;
    Driver driver;
    std::string_view subsystem;
};

inline constexpr std::array<Export, ${export_count}> kExports{{
${rows}}};

}  // namespace scope::exports

// X(library, name) for every built export.
#define SCOPE_BUILT_EXPORTS(X) \\
${built}
")
endfunction()

_scope_generate_exports()

# Restricts a shared library's exports to those of the table: a version script
# on Linux, a .def file (and an import library made from the table) on Windows.
function(scope_export_table target)
  if(WIN32)
    _scope_windows_export_table(${target})
  else()
    set(map ${SCOPE_GENERATED_DIR}/${target}.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
