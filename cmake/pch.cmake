# Precompiled standard headers for the libraries, programs, benchmarks and
# fuzz targets (the test programs read the test framework's headers from the
# test main's precompiled header instead, see orvo_share_test_headers).
#
# Under clang a precompiled header fits only code compiled with the same
# position-independence, visibility, optimisation and sanitizers, so each
# such set of flags gets one holder target that compiles the header once and
# every target of that set reuses it. The headers are standard ones only,
# which every folder may include; a file that forgets one of its includes
# still fails in a build without them (ORVO_PCH off, or any g++ build, which
# takes no precompiled header from here).
option(ORVO_PCH "Precompile the standard headers once for every library and program (clang)" ON)

set(ORVO_PCH_HEADERS
  <algorithm> <array> <atomic> <charconv> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <exception>
  <functional> <limits> <map> <memory> <mutex> <new> <optional> <set> <span> <stdexcept> <string>
  <string_view> <utility> <vector>)

# The holder of the precompiled header for one set of flags, made on first
# use: `kind` is "library" (position-independent code) or "program"
# (position-independent executable); `hidden` the visibility preset; `fuzz`
# the fuzz targets' own sanitizer options; `test` the test sources' options.
function(orvo_pch_holder kind hidden inlines fuzz test out)
  set(holder orvo_std_headers_${kind})
  foreach(flag hidden inlines fuzz test)
    if(${flag})
      string(APPEND holder _${flag})
    endif()
  endforeach()
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/orvo_pch/${holder}.cpp)
    file(WRITE ${source} "// Compiles the precompiled standard headers of ${holder}.\n")
    add_library(${holder} OBJECT ${source})
    target_precompile_headers(${holder} PRIVATE ${ORVO_PCH_HEADERS})
    if(kind STREQUAL "program")
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${holder} PRIVATE -fPIE)
    endif()
    if(hidden)
      set_target_properties(${holder} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    endif()
    if(inlines)
      set_target_properties(${holder} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
    endif()
    if(fuzz)
      target_compile_options(${holder} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    endif()
    if(test)
      target_compile_options(${holder} PRIVATE ${ORVO_TEST_OPTIONS})
    endif()
  endif()
  set(${out} ${holder} PARENT_SCOPE)
endfunction()

# Gives every C++ library and program of the tree the precompiled standard
# headers of its set of flags. Call it once every target is defined.
function(orvo_share_standard_headers)
  if(NOT ORVO_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  orvo_collect_targets(${PROJECT_SOURCE_DIR} targets)
  get_property(tests GLOBAL PROPERTY ORVO_TESTS_LIST)
  get_property(fuzzers GLOBAL PROPERTY ORVO_FUZZERS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR t IN_LIST tests OR t MATCHES "^orvo_std_headers_")
      continue()
    endif()
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(own OR reused OR (links AND "GTest::gtest" IN_LIST links))
      continue()
    endif()
    # Only targets of C++ sources alone: the header is C++.
    get_target_property(sources ${t} SOURCES)
    set(cxx OFF)
    set(other OFF)
    foreach(s ${sources})
      if(s MATCHES "\\.cpp$")
        set(cxx ON)
      elseif(s MATCHES "\\.c$")
        set(other ON)
      endif()
    endforeach()
    if(NOT cxx OR other)
      continue()
    endif()
    set(kind library)
    if(type STREQUAL "EXECUTABLE")
      set(kind program)
    endif()
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    set(hidden OFF)
    if(visibility STREQUAL "hidden")
      set(hidden ON)
    endif()
    get_target_property(inlines ${t} VISIBILITY_INLINES_HIDDEN)
    set(fuzz OFF)
    if(t IN_LIST fuzzers)
      set(fuzz ON)
    endif()
    # Test and benchmark sources carry ORVO_TEST_OPTIONS (orvo_test_sources).
    set(test OFF)
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(ORVO_TEST_OPTIONS AND options)
      set(test ON)
      foreach(o ${ORVO_TEST_OPTIONS})
        if(NOT o IN_LIST options)
          set(test OFF)
        endif()
      endforeach()
    endif()
    orvo_pch_holder(${kind} ${hidden} "${inlines}" ${fuzz} ${test} holder)
    set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${holder})
  endforeach()
endfunction()
