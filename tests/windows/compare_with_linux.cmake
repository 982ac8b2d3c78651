# Runs the Linux and the Windows build of one program and compares what they
# print, byte for byte (Windows line ends aside).
#   cmake -DLINUX_PROGRAM=<program> -DWINDOWS_PROGRAM=<program.exe> -DEMULATOR=<wine-run.sh>
#         -DWORKDIR=<folder> -P compare_with_linux.cmake
execute_process(COMMAND ${LINUX_PROGRAM} RESULT_VARIABLE linuxStatus OUTPUT_VARIABLE linuxOutput)
execute_process(COMMAND ${EMULATOR} ${WINDOWS_PROGRAM} WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE windowsStatus OUTPUT_VARIABLE windowsOutput)
if(NOT linuxStatus EQUAL 0 OR NOT windowsStatus EQUAL 0)
  message(FATAL_ERROR "exit status: Linux ${linuxStatus}, Windows ${windowsStatus}")
endif()
string(REPLACE "\r\n" "\n" windowsOutput "${windowsOutput}")
file(WRITE ${WORKDIR}/linux_output.txt "${linuxOutput}")
file(WRITE ${WORKDIR}/windows_output.txt "${windowsOutput}")
string(LENGTH "${linuxOutput}" length)
if(length LESS 1000)
  message(FATAL_ERROR "the Linux build printed only ${length} bytes")
endif()
if(NOT linuxOutput STREQUAL windowsOutput)
  message(FATAL_ERROR "the outputs differ: compare ${WORKDIR}/linux_output.txt and "
                      "${WORKDIR}/windows_output.txt")
endif()
message("identical: ${length} bytes")
