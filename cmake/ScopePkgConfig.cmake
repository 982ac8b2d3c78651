# Install-time half of scope_install_pkgconfig (cmake/ScopeInstall.cmake):
# writes PC_OUTPUT from PC_TEMPLATE for the prefix being installed to.
set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${PC_${dir}}")
    set(PC_${dir}_PATH "${PC_${dir}}")
  else()
    set(PC_${dir}_PATH "\${prefix}/${PC_${dir}}")
  endif()
endforeach()
configure_file("${PC_TEMPLATE}" "${PC_OUTPUT}" @ONLY)
