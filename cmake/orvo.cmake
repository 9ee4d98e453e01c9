# Small helpers shared by every folder's CMakeLists.txt.

# Adds every direct subfolder that holds a CMakeLists.txt, in name order.
function(orvo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# orvo_test(name SOURCES a_test.cpp ... LIBS lib ...)
# A GoogleTest executable; every test runs with a fresh temporary data root
# (the fixture in platform/testing sets it), discovered before the run.
function(orvo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvo_test_main orvo_testing GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 600)
endfunction()

# orvo_benchmark(name SOURCES a_bench.cpp LIBS ...)
# A Google Benchmark program; ctest runs it once briefly so it cannot rot.
function(orvo_benchmark name)
  if(NOT ORVO_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} orvo_testing benchmark::benchmark_main)
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001 --benchmark_repetitions=1)
  set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 600 ENVIRONMENT ORVO_BENCH_SMOKE=1)
endfunction()

# orvo_fuzzer(name SOURCES fuzz.cpp LIBS ...): libFuzzer target, built only in
# the fuzz preset (clang).
function(orvo_fuzzer name)
  if(NOT ORVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY ORVO_FUZZERS ${name})
endfunction()

# A shared library that exports exactly the functions its design names:
# everything is hidden unless marked with ORVO_EXPORT.
function(orvo_shared_library name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${S_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON PREFIX "")
  target_link_libraries(${name} PRIVATE ${S_LIBS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()
