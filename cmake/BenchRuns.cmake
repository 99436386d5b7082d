# add_bench_run(<name> COMMAND <program> [args...] EXPECT <regex> [ENVIRONMENT <VAR=value>...])
#
# Registers a short run of a benchmark as a test (label "bench"): the benchmark
# must end with status 0 and print the line the regex matches (its summary),
# so a benchmark that no longer builds, crashes or stops before its figures
# fails the test run. The figures themselves are never judged: a short run on
# a shared machine says nothing about speed.
function(add_bench_run name)
  cmake_parse_arguments(A "" "EXPECT" "COMMAND;ENVIRONMENT" ${ARGN})
  add_test(NAME bench.${name}
           COMMAND ${CMAKE_COMMAND} "-DEXPECT=${A_EXPECT}" -P ${CMAKE_SOURCE_DIR}/cmake/RunBench.cmake -- ${A_COMMAND})
  # RAVELTO_BENCH_SHORT=1 shrinks what a benchmark builds before it measures (its catalogue,
  # its taps), as its arguments shrink the history and the phases.
  set_tests_properties(bench.${name} PROPERTIES LABELS "bench" TIMEOUT 900
                       ENVIRONMENT "RAVELTO_BENCH_SHORT=1;${A_ENVIRONMENT}")
endfunction()
