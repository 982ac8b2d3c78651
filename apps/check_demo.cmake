# Runs the demo in an empty folder with the options of one row of the table
# below (RUN names it) and checks its exit status, what its output must and
# must not say, and the CSV file it writes. Every run keeps the default
# signals, so every frequency figure it prints must be right: within 0.3% of
# 1 kHz for CH1 and of 5 kHz for CH2.
set(pp "peak-to-peak [0-9]+\\.[0-9][0-9] V")
set(figure "frequency [0-9]+\\.[0-9] Hz")
set(csv_header "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts")
set(cell ",[0-9]+,-?[0-9.]+")

if(RUN STREQUAL "defaults")
  set(args)
  set(status 0)
  set(present
      "unit 0 of 1 found: FPGA version [0-9]+"
      "timebase 16 \\(1 MS/s\\), trigger CH1 rising at 50%, short record"
      "capture: triggered after 1 poll"
      "CH1: peak-to-peak (1\\.9[89]|2\\.0[012]) V, frequency (999\\.[5-9]|1000\\.[0-4]) Hz\n"
      "CH2: peak-to-peak (0\\.9[89]|1\\.0[012]) V, frequency (4999\\.[5-9]|5000\\.[0-4]) Hz\n"
      "wrote 10240 samples per channel to [^\n]*/scope_demo\\.csv\n"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 peak-to-peak (1\\.9[89]|2\\.0[012]) V, ${figure}; CH2 peak-to-peak (0\\.9[89]|1\\.0[012]) V, ${figure}"
      "so it rolls CH1 a 0\\.0005 Hz sine for its 1000 Hz one and CH2 a 0\\.0005 Hz square"
      "roll mode: 100 steps at timebase 30, one per 20 s of simulated time.*: CH1 0\\.0005 Hz sine from -(0\\.9[0-9]|1\\.0[0-9]) V to \\+(0\\.9[0-9]|1\\.0[0-9]) V")
  set(absent "warning" "no stable period")
  set(rows 10241)
  set(first_row "^0,-0\\.00512${cell}${cell}$")
elseif(RUN STREQUAL "noisy")
  set(args --noise 0.2)
  set(status 0)
  set(present "CH1: ${pp}, ${figure}" "CH2: ${pp}, ${figure}"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 ${pp}, (${figure}|no stable period); CH2")
  set(absent "warning")
  set(rows 10241)
  set(first_row "^0,-0\\.00512${cell}${cell}$")
elseif(RUN STREQUAL "slow")
  # 1 kHz and 5 kHz are whole multiples of 100 S/s: the record is flat.
  set(args --timebase 30)
  set(status 0)
  set(present
      "timebase 30 \\(100 S/s as the simulator reports"
      "warning: CH1's 1000 Hz sine is at or above half the sample rate of 100 S/s"
      "warning: CH2's 5000 Hz square is at or above half the sample rate of 100 S/s"
      "CH1: ${pp}, frequency not measured \\(aliased\\)"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 ${pp}, frequency not measured \\(aliased\\)")
  set(absent "frequency [0-9]")
  set(rows 257)
  set(first_row "^0,-1\\.28${cell}${cell}$")
elseif(RUN STREQUAL "ch1_only")
  set(args --channels ch1)
  set(status 0)
  set(present "CH1: ${pp}, ${figure}" "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 ${pp}, ${figure}\n"
      "roll mode: 100 steps .*: CH1 [^;]*\n")
  set(absent "CH2")
  set(rows 10241)
  set(first_row "^0,-0\\.00512${cell},,$")
elseif(RUN STREQUAL "ch2_only")
  set(args --channels ch2 --trigger ch2)
  set(status 0)
  set(present "CH2: ${pp}, ${figure}" "sdk capture 3 after [0-9]+ poll\\(s\\): CH2 ${pp}, ${figure}\n"
      "roll mode: 100 steps .*: CH2 [^;]*\n")
  set(absent "CH1")
  set(rows 10241)
  set(first_row "^0,-0\\.00512,,${cell}$")
elseif(RUN STREQUAL "bad_option")
  set(args --ch1 sine,nan)
  set(status 2)
  set(present "--ch1: frequency 'nan' is not a number from 0 to")
  set(absent "unit 0")
  set(rows 0)
else()
  message(FATAL_ERROR "no demo run named '${RUN}'")
endif()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(COMMAND ${DEMO} ${args} WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(output "${output}${errors}")
message("${output}")
if(NOT result EQUAL status)
  message(FATAL_ERROR "scope_demo ${args} exited with ${result}, not ${status}")
endif()
foreach(pattern IN LISTS present)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "the output lacks: ${pattern}")
  endif()
endforeach()
foreach(pattern IN LISTS absent)
  if(output MATCHES "${pattern}")
    message(FATAL_ERROR "the output should not say: ${pattern}")
  endif()
endforeach()

function(check_figures channel expected)
  string(REGEX MATCHALL "${channel}:? ${pp}, frequency [0-9.]+ Hz" lines "${output}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*frequency ([0-9.]+) Hz" "\\1" hz "${line}")
    math(EXPR low "${expected} * 997 / 1000")
    math(EXPR high "${expected} * 1003 / 1000")
    if(hz LESS low OR hz GREATER high)
      message(FATAL_ERROR "a wrong ${channel} figure: ${line}")
    endif()
  endforeach()
endfunction()
check_figures(CH1 1000)
check_figures(CH2 5000)

if(rows EQUAL 0)
  file(GLOB left ${WORKDIR}/*)
  if(left)
    message(FATAL_ERROR "a rejected run left ${left}")
  endif()
  return()
endif()
file(STRINGS ${WORKDIR}/scope_demo.csv lines)
list(LENGTH lines count)
list(GET lines 0 header)
list(GET lines 1 first)
if(NOT count EQUAL rows OR NOT header STREQUAL csv_header OR NOT first MATCHES "${first_row}")
  message(FATAL_ERROR "scope_demo.csv: ${count} rows, header ${header}, first row ${first}")
endif()
