# The unchanged demo run twice with the same options: directly on its
# simulator, and under umockdev-wrapper with the USB preload, which serves
# the simulator's unit on the fake USB bus and gives scopelink libscopeusb's
# table instead. The CSV file and the pictures must be the same byte for
# byte (report.pdf carries its creation time, so it is left out).
#
#   cmake -DDEMO=... -DWRAPPER=... -DPRELOAD=... -DWORKDIR=... -P demo_over_usb.cmake
set(options --no-autoset)
set(compared scope_demo.csv scope.png xy.png fft.png)

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR}/direct ${WORKDIR}/usb)

execute_process(COMMAND ${DEMO} ${options} --out ${WORKDIR}/direct
                RESULT_VARIABLE direct_status OUTPUT_VARIABLE direct_output
                ERROR_VARIABLE direct_output)
if(NOT direct_status EQUAL 0)
  message(FATAL_ERROR "scope_demo ${options} exited with ${direct_status}:\n${direct_output}")
endif()

# The wrapper puts umockdev's preload first, before the one given here.
set(ENV{LD_PRELOAD} ${PRELOAD})
set(ENV{SCOPE_TEST_USB_REPORT} 1)
execute_process(COMMAND ${WRAPPER} ${DEMO} ${options} --out ${WORKDIR}/usb
                RESULT_VARIABLE usb_status OUTPUT_VARIABLE usb_output ERROR_VARIABLE usb_output)
if(NOT usb_status EQUAL 0)
  message(FATAL_ERROR "scope_demo ${options} over USB exited with ${usb_status}:\n${usb_output}")
endif()

# The preload counted what crossed the bus: a demo run is thousands of transfers.
set(report "scope USB preload: ([0-9]+) transfers on the fake bus\n")
if(NOT usb_output MATCHES "${report}" OR CMAKE_MATCH_1 LESS 1000)
  message(FATAL_ERROR "scope_demo did not run over the fake bus:\n${usb_output}")
endif()
string(REGEX REPLACE "${report}" "" usb_output "${usb_output}")

# The output names its own folder; apart from that it must say the same.
string(REPLACE "${WORKDIR}/usb" "${WORKDIR}/direct" usb_output "${usb_output}")
if(NOT usb_output STREQUAL direct_output)
  message(FATAL_ERROR "scope_demo said something else over USB:\n--- directly\n${direct_output}"
                      "--- over USB\n${usb_output}")
endif()

# The CSV file's "# captured:" line holds the wall-clock second of each run,
# which two runs need not share: it is compared without that line, and
# every other byte must match.
foreach(run direct usb)
  file(READ ${WORKDIR}/${run}/scope_demo.csv csv)
  string(REGEX REPLACE "# captured: [^\n]*\n" "" csv "${csv}")
  file(WRITE ${WORKDIR}/${run}/scope_demo.csv.compared "${csv}")
endforeach()
list(TRANSFORM compared REPLACE "^scope_demo.csv$" "scope_demo.csv.compared")
foreach(file IN LISTS compared)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORKDIR}/direct/${file}
                          ${WORKDIR}/usb/${file} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${file} differs over USB (see ${WORKDIR})")
  endif()
endforeach()
message(STATUS "scope_demo ${options}: the same output and files directly and over USB")
