# Small helpers shared by every folder's CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/orvo_test_suites.cmake)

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

# How the sources of test and benchmark programs are compiled: with the
# extra options ORVO_TEST_OPTIONS (the asan preset gives -Og: test bodies
# are mostly assertion macros, slow to compile at -O1 with the sanitizers,
# while the code under test keeps the preset's level), and, with
# ORVO_UNITY_TESTS, in batches of up to eight files per compiler run, so the
# test framework's headers are read once per batch. Helpers in a test file's
# anonymous namespace must therefore have names of their own in their folder.
function(orvo_test_sources name)
  target_compile_options(${name} PRIVATE ${ORVO_TEST_OPTIONS})
  if(ORVO_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# orvo_test(name SOURCES a_test.cpp ... LIBS lib ...)
# A GoogleTest executable; every test runs with a fresh temporary data root
# (the fixture in platform/base/testing sets it). ctest runs it once per test
# suite, the suites found before the run (orvo_add_suite_tests).
function(orvo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} orvo_test_main orvo_testing GTest::gtest GTest::gmock)
  orvo_test_sources(${name})
  # Linked at a fixed address: a position-independent program's hundreds of
  # thousands of relocations are applied again at every start (a quarter of
  # a sanitizer build's start-up in a large test program). The code stays
  # compiled position-independent, so it shares the precompiled header.
  target_link_options(${name} PRIVATE -no-pie)
  set_property(GLOBAL APPEND PROPERTY ORVO_TESTS_LIST ${name})
  orvo_add_suite_tests(${name})
endfunction()

# orvo_benchmark(name SOURCES a_bench.cpp LIBS ...)
# A Google Benchmark program; ctest runs it once briefly so it cannot rot.
function(orvo_benchmark name)
  if(NOT ORVO_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} orvo_bench_main orvo_testing benchmark::benchmark)
  orvo_test_sources(${name})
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
  # Undefined behaviour stops a run as a crash does.
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  # The test helpers give a target a scratch data root of its own.
  target_link_libraries(${name} PRIVATE ${F_LIBS} orvo_testing)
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
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  # The g++ builds prove the library complete at link time. clang's
  # sanitizer runtime lives only in the executable that loads the library,
  # so under clang with sanitizers its hooks stay open until that program
  # links it.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize="))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# orvo_folder_library(name LIBS dep ...)
# The static library of one code folder: every .cpp in the folder except
# tests (*_test.cpp), benchmarks (*_bench.cpp), fuzz targets (*_fuzz.cpp) and
# program mains (*_main.cpp). All *_test.cpp form one test program
# "<name>_test" (TEST_NAME names it otherwise); each *_bench.cpp becomes a
# benchmark program and each *_fuzz.cpp a libFuzzer target. A folder whose
# functions a shared library exports keeps them in *_exports.cpp: those stay
# out of the static library (symbols of static libraries never leave a shared
# library), listed in <name>_EXPORT_SOURCES for the shared library to
# compile. Files can be added without touching the CMakeLists.txt (re-run the
# configure step). Where no library source is left (headers alone), the
# library is an interface library: its folder and LIBS pass to what links it.
# EXCLUDE names files the folder builds otherwise (a shared library's
# sources, a second library). Benchmarks and fuzz targets link TEST_LIBS too,
# unless BENCH_LIBS or FUZZ_LIBS (possibly empty) say what they link instead.
#
# A further library of a folder whose files the folder's library or a shared
# library builds names its files instead: SOURCES a.cpp ... (nothing else of
# the folder is looked at), or INTERFACE for headers alone. OBJECT makes an
# object library, for code that must be linked whole (a program's main, the
# exports a shared library and a fuzz target both compile). Shared
# libraries, test modules included, are made by orvo_shared_library.
function(orvo_folder_library name)
  cmake_parse_arguments(L "INTERFACE;OBJECT" "TEST_NAME" "SOURCES;LIBS;TEST_LIBS;BENCH_LIBS;FUZZ_LIBS;EXCLUDE" ${ARGN})
  foreach(kind BENCH FUZZ)
    if(NOT DEFINED L_${kind}_LIBS AND NOT ${kind}_LIBS IN_LIST L_KEYWORDS_MISSING_VALUES)
      set(L_${kind}_LIBS ${L_TEST_LIBS})
    endif()
  endforeach()
  if(NOT L_TEST_NAME)
    set(L_TEST_NAME ${name}_test)
  endif()
  set(lib_sources "")
  set(test_sources "")
  set(bench_sources "")
  set(fuzz_sources "")
  set(export_sources "")
  if(L_SOURCES)
    set(lib_sources ${L_SOURCES})
  elseif(NOT L_INTERFACE)
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(f ${L_EXCLUDE})
      list(REMOVE_ITEM all ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    foreach(f ${all})
      if(f MATCHES "_test\\.cpp$")
        list(APPEND test_sources ${f})
      elseif(f MATCHES "_bench\\.cpp$")
        list(APPEND bench_sources ${f})
      elseif(f MATCHES "_fuzz\\.cpp$")
        list(APPEND fuzz_sources ${f})
      elseif(f MATCHES "_exports\\.cpp$")
        list(APPEND export_sources ${f})
      elseif(NOT f MATCHES "_main\\.cpp$")
        list(APPEND lib_sources ${f})
      endif()
    endforeach()
    set(${name}_EXPORT_SOURCES ${export_sources} PARENT_SCOPE)
  endif()
  if(NOT lib_sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  else()
    if(L_OBJECT)
      add_library(${name} OBJECT ${lib_sources})
    else()
      add_library(${name} STATIC ${lib_sources})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
  if(test_sources)
    orvo_test(${L_TEST_NAME} SOURCES ${test_sources} LIBS ${name} ${L_TEST_LIBS})
  endif()
  foreach(b ${bench_sources})
    get_filename_component(bn ${b} NAME_WE)
    orvo_benchmark(${bn} SOURCES ${b} LIBS ${name} ${L_BENCH_LIBS})
  endforeach()
  foreach(z ${fuzz_sources})
    get_filename_component(zn ${z} NAME_WE)
    orvo_fuzzer(${zn} SOURCES ${z} LIBS ${name} ${L_FUZZ_LIBS})
  endforeach()
endfunction()

# Under clang every test program reads the test framework's headers from the
# one precompiled header of the test main (platform/base/testing). g++ rejects a
# precompiled header whenever a test defines a macro of its own, so there
# each batch reads them itself. Call it once every test is defined.
function(orvo_share_test_headers)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  get_property(tests GLOBAL PROPERTY ORVO_TESTS_LIST)
  foreach(t ${tests})
    set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM orvo_test_main)
  endforeach()
endfunction()

# Leaves the test programs (every executable linking the test framework)
# out of the default build; they are still built when named.
function(orvo_exclude_tests_from_all)
  orvo_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND links AND "GTest::gtest" IN_LIST links)
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()

# Every target defined in `dir` and the folders below it.
function(orvo_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvo_collect_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes one line per library and program to `file` for the include check
# (tools/check_includes.py): name, type, folder, sources and declared
# libraries, tab-separated, paths relative to the source tree. Call it last.
function(orvo_write_target_map file)
  orvo_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(sources "")
    get_target_property(raw ${t} SOURCES)
    foreach(s ${raw})
      if(NOT s MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
        list(APPEND sources ${rel})
      endif()
    endforeach()
    set(links "")
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(type STREQUAL "INTERFACE_LIBRARY" AND p STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(l ${t} ${p})
      if(l)
        list(APPEND links ${l})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    string(APPEND lines "${t}\t${type}\t${folder}\t${sources}\t${links}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
