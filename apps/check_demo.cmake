# Runs the demo with its default options in an empty directory and checks its
# exit status, its summary and the CSV file it writes there.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(COMMAND ${DEMO} WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scope_demo exited with ${status}")
endif()
set(expected
    "unit 0 of 1 found: FPGA version [0-9]+"
    "timebase 16 \\(1 MS/s\\), trigger CH1 rising at 50%, short record"
    "capture: triggered after 1 poll"
    "CH1: peak-to-peak (1\\.9[89]|2\\.0[012]) V, frequency (999\\.[5-9]|1000\\.[0-4]) Hz\n"
    "CH2: peak-to-peak (0\\.9[89]|1\\.0[012]) V, frequency (4999\\.[5-9]|5000\\.[0-4]) Hz\n"
    "wrote 10240 samples per channel to scope_demo.csv"
    "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 (1\\.9[89]|2\\.0[012]) V (999\\.[5-9]|1000\\.[0-4]) Hz, CH2 (0\\.9[89]|1\\.0[012]) V"
    "roll mode: 100 steps at timebase 30, CH1 0\\.50 Hz sine from -0\\.9[0-9] V to \\+0\\.9[0-9] V")
foreach(pattern IN LISTS expected)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "the summary lacks: ${pattern}")
  endif()
endforeach()
file(STRINGS ${WORKDIR}/scope_demo.csv rows)
list(LENGTH rows count)
list(GET rows 0 header)
list(GET rows 1 first)
if(NOT count EQUAL 10241 OR NOT header STREQUAL "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts"
   OR NOT first MATCHES "^0,-0\\.00512,[0-9]+,-?[0-9.]+,[0-9]+,-?[0-9.]+$")
  message(FATAL_ERROR "scope_demo.csv: ${count} rows, header ${header}, first row ${first}")
endif()
