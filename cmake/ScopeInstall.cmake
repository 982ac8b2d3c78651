# What `cmake --install` puts under the prefix:
#   component development (the default set): libscopelink and libscopekit with
#     their SONAME links, the public headers in include/scope/, the CMake
#     package scope (targets scope::scopelink, scope::scopekit) and
#     scopelink.pc, scopekit.pc;
#   component simulator: libscopesim, scope/sim.h, its CMake targets
#     (scope::scopesim, found as component scopesim) and scopesim.pc;
#   component usb, where libscopeusb is built: libscopeusb, scope/usb.h, its
#     CMake targets (scope::scopeusb, found as component scopeusb) and
#     scopeusb.pc.
# The shared objects themselves also belong to component runtime.
include(CMakePackageConfigHelpers)

set(SCOPE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/scope)
set(SCOPE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS scopelink scopekit EXPORT scopeTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES
    include/scope/abi.h
    include/scope/records.h
    include/scope/driver.h
    include/scope/scopelink.h
    include/scope/scopekit.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/scope COMPONENT development)
install(EXPORT scopeTargets NAMESPACE scope:: DESTINATION ${SCOPE_CMAKE_DIR}
  COMPONENT development)

install(TARGETS scopesim EXPORT scopeSimTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT simulator NAMELINK_COMPONENT simulator
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator)
install(FILES include/scope/sim.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/scope COMPONENT simulator)
install(EXPORT scopeSimTargets NAMESPACE scope:: DESTINATION ${SCOPE_CMAKE_DIR}
  COMPONENT simulator)

if(TARGET scopeusb)
  install(TARGETS scopeusb EXPORT scopeUsbTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT usb NAMELINK_COMPONENT usb
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT usb
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT usb)
  install(FILES include/scope/usb.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/scope COMPONENT usb)
  install(EXPORT scopeUsbTargets NAMESPACE scope:: DESTINATION ${SCOPE_CMAKE_DIR}
    COMPONENT usb)
endif()

configure_package_config_file(cmake/scopeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/scopeConfig.cmake
  INSTALL_DESTINATION ${SCOPE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/scopeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/scopeConfig.cmake
    ${PROJECT_BINARY_DIR}/package/scopeConfigVersion.cmake
  DESTINATION ${SCOPE_CMAKE_DIR} COMPONENT development)

# pkg-config files are written at install time, so that they name the prefix
# actually installed to (cmake --install --prefix); DESTDIR staging keeps it.
function(scope_install_pkgconfig library description requires component)
  set(output ${PROJECT_BINARY_DIR}/package/${library}.pc)
  install(CODE "
    set(PC_LIBRARY \"${library}\")
    set(PC_DESCRIPTION \"${description}\")
    set(PC_REQUIRES_PRIVATE \"${requires}\")
    set(PC_VERSION \"${PROJECT_VERSION}\")
    set(PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/library.pc.in\")
    set(PC_OUTPUT \"${output}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/ScopePkgConfig.cmake\")"
    COMPONENT ${component})
  install(FILES ${output} DESTINATION ${SCOPE_PKGCONFIG_DIR} COMPONENT ${component})
endfunction()

scope_install_pkgconfig(scopelink "Device library of the USB oscilloscope" "" development)
scope_install_pkgconfig(scopekit "SDK of the USB oscilloscope for scope-screen applications"
                        "scopelink" development)
scope_install_pkgconfig(scopesim "Simulated USB oscilloscope behind scopelink's driver seam"
                        "" simulator)
if(TARGET scopeusb)
  # libusb (or WinUSB) stays private to the shared library: no
  # Requires.private, so that building against scopeusb needs no libusb
  # development files.
  scope_install_pkgconfig(scopeusb "The USB oscilloscope reached over libusb or WinUSB: a driver table for scopelink"
                          "" usb)
endif()
