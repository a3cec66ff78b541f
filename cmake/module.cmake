set(common_headers
    <algorithm> <array> <chrono> <coroutine> <deque> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <set> <span> <string> <unordered_map> <variant> <vector> <fmt/format.h> <nlohmann/json.hpp> <tl/expected.hpp>)

# CMake would also name the header's source, by a path that ccache cannot make relative.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
endif()

# Makes a target that owns a precompiled header for other targets to reuse.
function(add_precompiled_header name)
  file(CONFIGURE OUTPUT ${name}.cpp CONTENT "")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PUBLIC dependencies)
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # The precompiled file names its checkout, so it is never cached; ccache keys its users on this list instead.
  set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "")
  file(CONFIGURE OUTPUT CMakeFiles/${name}.dir/cmake_pch.hxx.pch.sum CONTENT "${ARGN}")
endfunction()

add_precompiled_header(product_headers ${common_headers})
add_precompiled_header(test_headers ${common_headers} <gmock/gmock.h> <gtest/gtest.h>)
target_link_libraries(test_headers PUBLIC GTest::gmock)
target_compile_options(test_headers PUBLIC -O0)

add_custom_target(tests)
add_custom_target(benchmarks)
add_custom_target(fuzzers)

# Makes the library of one folder of src/. File names say what a source is:
#   x_test.cpp, x_bench.cpp    a test, a benchmark
#   testing/x.cpp              a fake or a fixture for the tests of this and higher modules
#   fuzz/x_fuzz.cpp            a fuzz target over one kind of input from outside, its kept inputs in fuzz/x/
#   x_posix.cpp, x_win32.cpp   one system's side of x.h
function(add_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS src/${name}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32(_test)?\\.cpp$")
  endif()
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  # Linked into every executable on its own (windows_dependencies.cmake).
  list(FILTER sources EXCLUDE REGEX "/text_encoding_win32\\.cpp$")
  take_sources(test_sources "_test\\.cpp$")
  take_sources(bench_sources "_bench\\.cpp$")
  take_sources(testing_sources "/src/.*/testing/")
  take_sources(fuzz_sources "/src/.*/fuzz/")

  add_layer(${name} product_headers "${sources}" ${lower_module})
  add_layer(${name}_testing test_headers "${testing_sources}" ${name} ${lower_testing})
  set(lower_module ${name} PARENT_SCOPE)
  set(lower_testing ${name}_testing PARENT_SCOPE)

  if(test_sources)
    add_executable(${name}_test EXCLUDE_FROM_ALL ${test_sources})
    target_link_libraries(${name}_test PRIVATE ${name}_testing GTest::gmock_main)
    target_compile_options(${name}_test PRIVATE -O0)
    target_precompile_headers(${name}_test REUSE_FROM test_headers)
    set_target_properties(${name}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY tests)
    add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
    add_dependencies(tests ${name}_test)
  endif()
  if(QUORVANE_FUZZ)
    foreach(source ${fuzz_sources})
      add_fuzz_target(${name} ${source})
    endforeach()
  endif()
  # Benchmarks measure the Linux build only.
  if(bench_sources AND NOT WIN32)
    add_executable(${name}_bench EXCLUDE_FROM_ALL ${bench_sources})
    target_link_libraries(${name}_bench PRIVATE ${name}_testing benchmark::benchmark_main)
    set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY benchmarks)
    add_dependencies(benchmarks ${name}_bench)
  endif()
endfunction()

# Moves the entries of `sources` that match `pattern` into `variable`.
function(take_sources variable pattern)
  set(taken ${sources})
  list(FILTER taken INCLUDE REGEX ${pattern})
  list(FILTER sources EXCLUDE REGEX ${pattern})
  set(${variable} ${taken} PARENT_SCOPE)
  set(sources ${sources} PARENT_SCOPE)
endfunction()

function(add_layer name headers sources)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources})
  target_link_libraries(${name} PUBLIC dependencies ${ARGN})
  if(headers STREQUAL "test_headers")
    target_link_libraries(${name} PUBLIC GTest::gmock)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${headers})
  add_dependencies(${name} page_scripts)
endfunction()

# A libFuzzer executable in fuzz/, named for its input: fuzz/x_fuzz.cpp becomes fuzz/x.
function(add_fuzz_target module source)
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" input ${stem})
  add_executable(${input}_fuzz EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${input}_fuzz PRIVATE ${module}_testing)
  target_link_options(${input}_fuzz PRIVATE -fsanitize=fuzzer)
  target_precompile_headers(${input}_fuzz REUSE_FROM product_headers)
  set_target_properties(${input}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY fuzz OUTPUT_NAME ${input})
  add_dependencies(fuzzers ${input}_fuzz)
endfunction()
