# The Windows package of a Windows build: what `cmake --install` puts under
# the prefix (the DLLs in bin/, the headers in include/scope/, the MinGW import
# libraries and the CMake and pkg-config files in lib/), plus the .def file
# each import library is made from, in lib/, for making it anew with dlltool
# (docs/windows.md), and README.txt for the Windows user (docs/windows-zip-README.txt);
# the target package_zip, which packs all of it into
# scope-win32.zip (x86) or scope-win64.zip (x64) in the build folder:
#   cmake --build --preset windows64 --target package_zip

set(SCOPE_WINDOWS_PACKAGE_NAME_x86 scope-win32)
set(SCOPE_WINDOWS_PACKAGE_NAME_x64 scope-win64)
set(SCOPE_WINDOWS_PACKAGE_NAME ${SCOPE_WINDOWS_PACKAGE_NAME_${SCOPE_WINDOWS_ARCH}})

foreach(_library scopelink scopekit scopesim scopeusb)
  if(_library STREQUAL "scopesim")
    set(_component simulator)
  elseif(_library STREQUAL "scopeusb")
    set(_component usb)
  else()
    set(_component development)
  endif()
  install(FILES ${SCOPE_WINDOWS_GENERATED_DIR}/${_library}.imports.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME ${_library}.def COMPONENT ${_component})
endforeach()

# What a Windows user reads first: which zip, where the DLLs go.
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows-zip-README.txt DESTINATION . RENAME README.txt
  COMPONENT development)

add_custom_target(package_zip
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSTAGING_DIR=${PROJECT_BINARY_DIR}/package-staging
    -DPACKAGE_NAME=${SCOPE_WINDOWS_PACKAGE_NAME}
    -P ${CMAKE_CURRENT_LIST_DIR}/ScopeWindowsZip.cmake
  COMMENT "Packing ${SCOPE_WINDOWS_PACKAGE_NAME}.zip"
  VERBATIM)
add_dependencies(package_zip scopelink scopekit scopesim scopeusb)
# scopeserver.exe, when the build has it, goes into the zip too.
if(TARGET scopeserver)
  add_dependencies(package_zip scopeserver)
endif()
