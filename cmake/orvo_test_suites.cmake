# One ctest test per GoogleTest suite: "<program>.<Suite>" runs that suite's
# tests in one process (--gtest_filter=<Suite>.*). Starting a process of a
# sanitizer build costs about a third of a second of processor time, more
# than many tests take, so one process per suite instead of one per test
# saves most of it, while separate suites still run side by side. gtest's
# output in the log names each test that fails. Every test still gets a
# fresh data root of its own (the test main sets one per test).
#
# orvo_add_suite_tests(target): at configure time, has ctest list the
# program's suites before the tests run (again whenever the program is newer
# than its list). A program not built yet shows as one failing test
# "<target>_NOT_BUILT".
set(ORVO_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
function(orvo_add_suite_tests target)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(list_file "${base}_tests.cmake")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${list_file}]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN [==[${ORVO_TEST_SUITES_SCRIPT}]==] OR
     NOT [==[${list_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${ORVO_TEST_SUITES_SCRIPT}]==])
    orvo_write_suite_tests(PROGRAM ${target} EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] OUTPUT [==[${list_file}]==] TIMEOUT 600)
  endif()
  include([==[${list_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Run by ctest: lists the program's tests and writes the ctest file.
function(orvo_write_suite_tests)
  cmake_parse_arguments(S "" "PROGRAM;EXECUTABLE;WORKING_DIRECTORY;OUTPUT;TIMEOUT" "" ${ARGN})
  execute_process(COMMAND "${S_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${S_WORKING_DIRECTORY}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${S_EXECUTABLE} failed (${result}):\n${listing}")
  endif()
  # A suite is an unindented line "Name." (a typed suite's adds "  # TypeParam
  # = ..."), its tests the indented lines after it ("Name" or "Name/0  #
  # GetParam() = ..."). Only the names are used, so the lines split safely.
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
      orvo_suite_test("${S_PROGRAM}.${CMAKE_MATCH_1}" "${CMAKE_MATCH_1}.*")
    endif()
  endforeach()
  file(WRITE "${S_OUTPUT}" "${script}")
endfunction()

# Appends one test to `script` in the caller. A test that skips itself says
# so in the log; the ctest test counts as skipped only when every test it
# ran did (the test main then ends with 77), never when one failed.
macro(orvo_suite_test name filter)
  string(APPEND script
    "add_test([==[${name}]==] [==[${S_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${S_WORKING_DIRECTORY}]==]"
    " TIMEOUT ${S_TIMEOUT} SKIP_RETURN_CODE 77)\n")
  if(name MATCHES "(^|[./])DISABLED_")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endmacro()
