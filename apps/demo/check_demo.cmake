# Runs the demo in an empty folder with the options of one row of the table
# below (RUN names it) and checks its exit status, what its output must and
# must not say, and the CSV file and pictures it writes. Every run keeps the
# default signals, so every frequency figure it prints must be right: within
# 0.3% of 1 kHz for CH1 and of 5 kHz for CH2, and the peak of CH1's spectrum
# within one bin of 1 kHz. The runs that set the ranges or the timebase
# themselves need --no-autoset.
#
# A row may also set: out (the --out folder, made in the run's folder before
# the run), pictures (files that must be there, the PNGs at png_size),
# no_pictures (files that must not be), files (other files that must be
# there, not empty), stale (files of an "earlier run" put
# in the output folder first) and blocked (folders put where a picture goes).
set(pp "peak-to-peak [0-9]+\\.[0-9][0-9] V")
set(figure "frequency [0-9]+\\.[0-9] Hz")
set(csv_header "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts")
# scopelink's record keeps what its vertical expansion puts beyond 0..255.
set(cell ",-?[0-9]+,-?[0-9.]+")
set(all_pictures scope.png xy.png fft.png report.pdf)
set(png_size 800x600)
set(out .)
set(no_pictures)
set(stale)
set(blocked)
set(files)

if(RUN STREQUAL "defaults")
  # Autoset: 0.5 V/div for the 1 V sine, 0.2 V/div for the 0.5 V square (whose
  # low level, 80 counts below its 0 V line at 79, the SDK's samples clamp at
  # 0: it leaves the screen, so its swing is not measured there), and
  # CH1's 1 kHz at 2500 samples a period at timebase 15, where its time index
  # 14 had its trials.
  set(args)
  set(status 0)
  set(present
      "unit 0 of 1 found: FPGA version [0-9]+"
      "autoset: CH1 0\\.5 V/div \\(index 5\\), time index 14; CH2 0\\.2 V/div \\(index 4\\), time index 11; it left timebase 12, trigger CH2 \\(its last trial\\)"
      "autoset capture: timebase 15 \\(CH1's time index 14 \\+ 1, the timebase of its trials\\), trigger CH1; the screen spans 400 [^ ]+s/div \\(sdDisplaySampling gives 2\\.5 MS/s, no time/div for this timebase\\)\n"
      "settings: CH1 0\\.5 V/div DC, CH2 0\\.2 V/div DC, timebase 15 \\(2\\.5 MS/s, 400 [^ ]+s/div\\), trigger CH1 rising at 50%, short record"
      "capture: triggered after 1 poll"
      "CH1: peak-to-peak (1\\.9[89]|2\\.0[012]) V, frequency (999\\.[5-9]|1000\\.[0-4]) Hz\n"
      "CH2: peak-to-peak (0\\.9[89]|1\\.0[012]) V, frequency (4999\\.[5-9]|5000\\.[0-4]) Hz\n"
      "CH1 on screen: Vmax [^\n]*, Freq 1\\.000 kHz, Period 1\\.000 ms, Rise [^\n]*, Duty 50\\.[0-9]+ %[^\n]*, Delay [0-9.]+ [^ ]+s\n"
      "CH2 on screen: [^\n]*, Freq 5\\.000 kHz, Period 200\\.0 [^ ]+s, [^\n]*\\(over range\\)\n"
      "wrote 10240 samples per channel to [^\n]*/scope_demo\\.csv\n"
      "CH1 spectrum: hann window, 32 bins of 244\\.1 Hz up to 7\\.8125 kHz \\(the 2\\.5 MS/s record as means of 160 samples, 15\\.625 kS/s\\); peak at"
      "wrote [^\n]*/fft\\.png \\(800x600\\)"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 peak-to-peak (1\\.9[89]|2\\.0[012]) V, ${figure}; CH2 peak-to-peak over range, ${figure} \\(clipped\\)"
      "so it rolls CH1 a 0\\.0005 Hz sine for its 1000 Hz one and CH2 a 0\\.0005 Hz square"
      "roll mode: 100 steps at timebase 30, one per 20 s of simulated time.*: CH1 0\\.0005 Hz sine from -(0\\.9[0-9]|1\\.0[0-9]) V to \\+(0\\.9[0-9]|1\\.0[0-9]) V")
  set(absent "warning" "no stable period")
  set(rows 10241)
  set(first_row "^0,-0\\.002048${cell}${cell}$")
  set(pictures ${all_pictures})
elseif(RUN STREQUAL "no_autoset")
  # The given range and timebase stay.
  set(args --no-autoset --timebase 17 --ch1-range 6)
  set(status 0)
  set(present
      "settings: CH1 1 V/div DC, CH2 0\\.5 V/div DC, timebase 17 \\(500 kS/s, 2 ms/div\\), trigger CH1 rising at 50%, short record"
      "CH1: peak-to-peak (1\\.9[4-9]|2\\.0[0-6]) V, ${figure}"
      "CH1 spectrum: hann window, 128 bins of 48\\.8 Hz .*; peak at")
  set(absent "autoset:" "autoset capture" "warning")
  set(rows 10241)
  set(first_row "^0,-0\\.01024${cell}${cell}$")
  set(pictures ${all_pictures})
elseif(RUN STREQUAL "noisy")
  # The noise peaks reach the converter's limits: the swing is not measured,
  # the frequency still is.
  set(args --no-autoset --noise 0.2)
  set(status 0)
  set(present "CH1: peak-to-peak over range, ${figure} \\(clipped\\)"
      "CH2: (${pp}|peak-to-peak over range), ${figure}"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 peak-to-peak over range, (${figure}|no stable period)")
  set(absent "warning")
  set(rows 10241)
  set(first_row "^0,-0\\.00512${cell}${cell}$")
elseif(RUN STREQUAL "slow")
  # 1 kHz and 5 kHz are whole multiples of 100 S/s: the record is flat.
  set(args --no-autoset --timebase 30)
  set(status 0)
  set(present
      "timebase 30 \\(100 S/s as the simulator reports[^\n]*, 256 ms/div\\)"
      "warning: CH1's 1000 Hz sine is at or above half the sample rate of 100 S/s"
      "warning: CH2's 5000 Hz square is at or above half the sample rate of 100 S/s"
      "CH1: ${pp}, frequency not measured \\(aliased\\)"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 ${pp}, frequency not measured \\(aliased\\)"
      "fft\\.png not drawn: the slow timebases read 256 samples, and the transform takes 10240\n")
  set(absent "frequency [0-9]")
  set(rows 257)
  set(first_row "^0,-1\\.28${cell}${cell}$")
  set(pictures scope.png xy.png report.pdf)
  set(no_pictures fft.png)
elseif(RUN STREQUAL "fast")
  # The sin(x)/x interpolation at its largest factor, with the trigger at the
  # end of the record, where the interpolation runs out of samples.
  set(args --no-autoset --timebase 0 --position 100 --interp sinc)
  set(status 0)
  set(present "timebase 0 \\(125 MS/s, 3\\.2 ns/div\\), trigger CH1 rising at 100%" "wrote [^\n]*/scope\\.png")
  set(absent "warning")
  set(rows 10241)
  set(first_row "^0,-8\\.1912e-05${cell}${cell}$")
  set(pictures ${all_pictures})
elseif(RUN STREQUAL "ch1_only")
  set(args --channels ch1 --fft-window flattop)
  set(status 0)
  set(present "autoset: CH1 0\\.5 V/div \\(index 5\\), time index 14; it left timebase 15, trigger CH1"
      "CH1: ${pp}, ${figure}" "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 ${pp}, ${figure}\n"
      "CH1 spectrum: flattop window, 32 bins"
      "roll mode: 100 steps .*: CH1 [^;]*\n"
      "xy\\.png not drawn: the XY plot needs both channels \\(removed the xy\\.png of an earlier run\\)")
  set(absent "CH2")
  set(rows 10241)
  set(first_row "^0,-0\\.002048${cell},,$")
  set(stale xy.png)
  set(pictures scope.png fft.png report.pdf)
  set(no_pictures xy.png)
elseif(RUN STREQUAL "ch2_only")
  # Autoset leads with CH2, and the spectrum, CH1's, is not drawn.
  set(args --channels ch2 --png-size 1024x768 --out pictures)
  set(status 0)
  set(present "autoset: CH2 0\\.2 V/div \\(index 4\\), time index 11; it left"
      "autoset capture: timebase 12 \\(CH2's time index 11 \\+ 1, the timebase of its trials\\), trigger CH2"
      "CH2: ${pp}, ${figure}" "sdk capture 3 after [0-9]+ poll\\(s\\): CH2 peak-to-peak over range, ${figure} \\(clipped\\)\n"
      "roll mode: 100 steps .*: CH2 [^;]*\n"
      "wrote 10240 samples per channel to [^\n]*/pictures/scope_demo\\.csv\n"
      "wrote [^\n]*/pictures/scope\\.png \\(1024x768\\)"
      "fft\\.png not drawn: the spectrum shows ch1, which --channels ch2 leaves out \\(removed the fft\\.png of an earlier run\\)")
  set(absent "CH1")
  set(rows 10241)
  set(first_row "^0,-0\\.0002048,,${cell}$")
  set(out pictures)
  set(png_size 1024x768)
  set(stale fft.png)
  set(pictures scope.png report.pdf)
  set(no_pictures xy.png fft.png)
elseif(RUN STREQUAL "features")
  # A x10 probe scales CH1's figures and files; the average, persistence and
  # math show in the text, and the .npz file and the setup used are written.
  set(args --no-autoset --average 4 --persistence 4 --math sub --math-scale 2 --probe1 10
      --npz capture.npz --save-setup used.json)
  set(status 0)
  set(present "settings: CH1 5 V/div DC probe x10, CH2 0\\.5 V/div DC, timebase 16"
      "features: average 4 of 4, persistence 4 frames, CH1-CH2 2 V/div\n"
      "CH1: peak-to-peak (19\\.[5-9][0-9]|20\\.[0-4][0-9]) V, ${figure}"
      "wrote [^\n]*capture\\.npz\n" "wrote the setup to [^\n]*used\\.json\n"
      "sdk capture 3 after [0-9]+ poll\\(s\\): CH1 peak-to-peak (19|20)\\.")
  set(absent "warning")
  set(rows 10241)
  set(first_row "^0,-0\\.00512${cell}${cell}$")
  set(pictures ${all_pictures})
  set(files capture.npz used.json)
elseif(RUN STREQUAL "setup_file")
  # The shared setup file: CH2 off, a x10 probe on CH1, timebase 12, the long
  # record, the trigger on CH2, averaging, persistence, math and a reference.
  set(args --setup ${FIXTURES}/setup_v1.json)
  set(status 0)
  set(present
      "settings: CH1 2 V/div AC probe x10, timebase 12 \\(25 MS/s, [0-9.]+ µs/div\\), trigger CH2 falling at 25%, long record"
      "features: average 16 of 16, persistence 20 frames, CH1-CH2 0\\.5 V/div, -0\\.25 V at centre, REF2 CH1 5 V/div, timebase 14\n"
      "wrote 32768 samples per channel")
  set(absent "autoset" "CH2:")
  set(rows 32769)
  set(first_row "^0,-0\\.00[0-9]+${cell},,$")
  set(pictures scope.png fft.png report.pdf)
  set(no_pictures xy.png)
elseif(RUN STREQUAL "bad_setup")
  set(args --setup missing.json)
  set(status 2)
  set(present "--setup: missing\\.json: cannot be read")
  set(absent "unit 0")
  set(rows 0)
elseif(RUN STREQUAL "bad_option")
  set(args --ch1 sine,nan)
  set(status 2)
  set(present "--ch1: frequency 'nan' is not a number from 0 to")
  set(absent "unit 0")
  set(rows 0)
elseif(RUN STREQUAL "bad_window")
  set(args --fft-window bad)
  set(status 2)
  set(present "--fft-window: 'bad' is not one of rectangular, hann, hamming, blackman, triangular, flattop")
  set(absent "unit 0")
  set(rows 0)
elseif(RUN STREQUAL "autoset_conflict")
  set(args --ch1 sine,2000 --timebase 17)
  set(status 2)
  set(present "--timebase: autoset chooses the ranges, the timebase and the trigger source; add --no-autoset to set them yourself")
  set(absent "unit 0")
  set(rows 0)
elseif(RUN STREQUAL "bad_png_size")
  set(args --png-size 8001x600)
  set(status 2)
  set(present "--png-size: '8001x600' is not WIDTHxHEIGHT in pixels from 320x240 to 8000x8000")
  set(absent "unit 0")
  set(rows 0)
elseif(RUN STREQUAL "missing_out")
  set(args --out nowhere)
  set(status 1)
  set(present "--out: 'nowhere' is not an existing folder")
  set(absent "unit 0")
  set(rows 0)
elseif(RUN STREQUAL "blocked_picture")
  # A folder where scope.png goes: the picture cannot be written.
  set(args)
  set(status 1)
  set(present "scope_demo: cannot write [^\n]*scope\\.png: ")
  set(absent "wrote [^\n]*\\.png" "sdk capture")
  set(rows 10241)
  set(first_row "^0,-0\\.002048${cell}${cell}$")
  set(blocked scope.png)
  set(no_pictures xy.png fft.png report.pdf)
else()
  message(FATAL_ERROR "no demo run named '${RUN}'")
endif()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(outdir ${WORKDIR}/${out})
file(MAKE_DIRECTORY ${outdir})
foreach(name IN LISTS stale)
  file(WRITE ${outdir}/${name} "an earlier run's picture")
endforeach()
foreach(name IN LISTS blocked)
  file(MAKE_DIRECTORY ${outdir}/${name})
endforeach()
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

# The peak of CH1's spectrum lies within one bin of 1 kHz; both figures have
# one decimal, compared here in tenths of a hertz.
if(output MATCHES "CH1 spectrum: [^\n]* bins of ([0-9]+)\\.([0-9]) Hz [^\n]*; peak at ([0-9]+)\\.([0-9]) Hz")
  math(EXPR bin "${CMAKE_MATCH_1} * 10 + ${CMAKE_MATCH_2}")
  math(EXPR off "${CMAKE_MATCH_3} * 10 + ${CMAKE_MATCH_4} - 10000")
  if(off LESS 0)
    math(EXPR off "-(${off})")
  endif()
  if(off GREATER bin)
    message(FATAL_ERROR "CH1's spectral peak lies more than one bin from 1 kHz")
  endif()
endif()

# The width and height in a PNG file's header chunk, as "WxH".
function(png_size_of file result)
  file(READ ${file} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 24 8 chunk)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
    message(FATAL_ERROR "${file} is not a PNG file")
  endif()
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  set(${result} "${width}x${height}" PARENT_SCOPE)
endfunction()

foreach(name IN LISTS pictures)
  set(file ${outdir}/${name})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${name} is missing")
  endif()
  file(SIZE ${file} bytes)
  if(bytes EQUAL 0)
    message(FATAL_ERROR "${name} is empty")
  endif()
  if(name MATCHES "\\.png$")
    png_size_of(${file} size)
    if(NOT size STREQUAL png_size)
      message(FATAL_ERROR "${name} is ${size}, not ${png_size}")
    endif()
  else()
    file(READ ${file} magic LIMIT 5 HEX)
    if(NOT magic STREQUAL "255044462d")  # "%PDF-"
      message(FATAL_ERROR "${name} is not a PDF file")
    endif()
  endif()
endforeach()
foreach(name IN LISTS files)
  if(NOT EXISTS ${outdir}/${name})
    message(FATAL_ERROR "${name} is missing")
  endif()
  file(SIZE ${outdir}/${name} bytes)
  if(bytes EQUAL 0)
    message(FATAL_ERROR "${name} is empty")
  endif()
endforeach()
foreach(name IN LISTS no_pictures)
  if(EXISTS ${outdir}/${name})
    message(FATAL_ERROR "${name} should not be there")
  endif()
endforeach()

if(rows EQUAL 0)
  file(GLOB left ${WORKDIR}/*)
  if(left)
    message(FATAL_ERROR "a rejected run left ${left}")
  endif()
  return()
endif()
file(STRINGS ${outdir}/scope_demo.csv lines)
# The "#" lines before the column names: the time of capture, the unit, the
# sample rate and the setup, as one JSON document.
set(metadata ${lines})
list(FILTER metadata INCLUDE REGEX "^#")
list(FILTER lines EXCLUDE REGEX "^#")
foreach(pattern "# captured: 20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]+Z" "# unit: unit 0"
                "# sample_rate_hz: [0-9]" "# setup: {\"version\":1,\"channels\":")
  if(NOT metadata MATCHES "${pattern}")
    message(FATAL_ERROR "scope_demo.csv's metadata lacks ${pattern}: ${metadata}")
  endif()
endforeach()
list(LENGTH lines count)
list(GET lines 0 header)
list(GET lines 1 first)
if(NOT count EQUAL rows OR NOT header STREQUAL csv_header OR NOT first MATCHES "${first_row}")
  message(FATAL_ERROR "scope_demo.csv: ${count} rows, header ${header}, first row ${first}")
endif()
