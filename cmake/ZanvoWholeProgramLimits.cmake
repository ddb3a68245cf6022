# The time limit of each GoogleTest program run whole
# (ZANVO_TEST_WHOLE_PROGRAMS): about four times the program's whole run
# under AddressSanitizer on two processors beside other tests, the slowest
# of the three builds CI runs it in, and never below the per-case limit
# (ZANVO_TEST_TIMEOUT). A program not listed gets the per-case limit; a new
# program that needs more says so here with its measured time.
#
# Measured: CI's flags, build-asan, the tests on six processors while two
# other CI runs built and tested beside them (load average about 25),
# 2026-12-18; seconds of the whole program as CTest reported it, rounded
# up. (On 2026-12-17, two processors beside six builds, the settings and
# controller programs took 25 and 30 s: a limit of four times that left
# them 14 s to spare here.) The rest took under 30 s.
set(zanvo_whole_program_seconds
  # program                  measured
  tools_host_test            284
  zanvomac3_controller_test  106
  settings_test              106
  tables_test                48
  engine_database_test       44
  zanvomac3_shell_test       43
  cloud_test                 37
  shipped_data_test          34
  engine_inputstrategy_test  32
  zanvomac3_core_test        31
)
set(ZANVO_WHOLE_PROGRAM_LIMIT_FACTOR 4 CACHE STRING
  "A whole test program's limit in times its measured run")

# zanvo_whole_program_limit(<program> <out-var>)
function(zanvo_whole_program_limit program out)
  set(limit ${ZANVO_TEST_TIMEOUT})
  list(FIND zanvo_whole_program_seconds ${program} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET zanvo_whole_program_seconds ${at} measured)
    math(EXPR scaled "${measured} * ${ZANVO_WHOLE_PROGRAM_LIMIT_FACTOR}")
    if(scaled GREATER limit)
      set(limit ${scaled})
    endif()
  endif()
  set(${out} ${limit} PARENT_SCOPE)
endfunction()
