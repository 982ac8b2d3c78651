# Packs the installed Windows package of a build into BUILD_DIR/PACKAGE_NAME.zip,
# every file under the folder PACKAGE_NAME/ (the target package_zip of
# ScopeWindowsPackage.cmake runs it).
#   cmake -DBUILD_DIR=<build> -DSTAGING_DIR=<scratch> -DPACKAGE_NAME=scope-win64 -P ScopeWindowsZip.cmake
cmake_minimum_required(VERSION 3.25)

set(root ${STAGING_DIR}/${PACKAGE_NAME})
set(archive ${BUILD_DIR}/${PACKAGE_NAME}.zip)
file(REMOVE_RECURSE ${STAGING_DIR})
file(REMOVE ${archive})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# The pkg-config files name the prefix they were installed to; in the package
# it is wherever the folder is unpacked: two levels above the .pc file.
file(GLOB pc_files ${root}/lib/pkgconfig/*.pc)
foreach(pc IN LISTS pc_files)
  file(READ ${pc} content)
  string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=\${pcfiledir}/../.." content "${content}")
  file(WRITE ${pc} "${content}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip ${PACKAGE_NAME}
                WORKING_DIRECTORY ${STAGING_DIR} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${STAGING_DIR})
message(STATUS "Packed ${archive}")
