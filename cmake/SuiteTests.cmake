# add_gtest_suites(<target> [TIMEOUT <s>] [LABELS <label>...] [ENVIRONMENT <VAR=value>...])
#
# Registers one CTest test per test suite of a GoogleTest program: the suite's
# cases run together in one process (--gtest_filter=<Suite>.*). A process per
# case starts the program, its sanitizer runtime and Qt hundreds of times over,
# which on a two-core machine costs minutes of the test run. The suites are
# listed when ctest starts, from the built program, and listed again only when
# the program or its registration is newer than the list.
function(add_gtest_suites target)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
set(list_file [==[${list_file}]==])
if(NOT EXISTS \"\${list_file}\" OR \"\${exe}\" IS_NEWER_THAN \"\${list_file}\"
   OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${list_file}\")
  execute_process(COMMAND \"\${exe}\" --gtest_list_tests
                  WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 300)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"cannot list the tests of \${exe}: \${rc}\")
  endif()
  string(REPLACE \"\\n\" \";\" lines \"\${listing}\")
  set(body \"\")
  foreach(line IN LISTS lines)
    if(line MATCHES \"^([^ #][^ ]*)\\\\.\")
      set(suite \"\${CMAKE_MATCH_1}\")
      string(APPEND body \"add_test([==[${target}.\${suite}]==] [==[\${exe}]==] [==[--gtest_filter=\${suite}.*]==])\\n\")
      string(APPEND body \"set_tests_properties([==[${target}.\${suite}]==] PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS [==[${A_LABELS}]==] ENVIRONMENT [==[${A_ENVIRONMENT}]==] WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])\\n\")
    endif()
  endforeach()
  file(WRITE \"\${list_file}\" \"\${body}\")
endif()
include(\"\${list_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
