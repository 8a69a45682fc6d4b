# Helpers that give every target of the project the same shape.

# The test build, which CI runs, stops on warnings. The Release build of the benchmarks and the
# clang build of the fuzz targets show them without stopping: a warning that only another
# optimiser or compiler raises must not keep them from building on a fresh clone.
set(MV_WARNINGS -Wall -Wextra)
if(NOT MV_LIBFUZZER)
  list(APPEND MV_WARNINGS $<$<NOT:$<CONFIG:Release,RelWithDebInfo>>:-Werror>)
endif()
# GCC 12 with optimisation reports false -Wrestrict hits inside std::string's own code (GCC bug
# 105329), which would stop the Release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND MV_WARNINGS $<$<CONFIG:Release,RelWithDebInfo>:-Wno-restrict>)
endif()

# mv_library(NAME SOURCES ... [DEPS public-deps ...] [PRIVATE_DEPS ...])
function(mv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
endfunction()

# mv_tool(NAME SOURCES ... [DEPS ...]): a program in build/bin.
function(mv_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
endfunction()

# mv_test(NAME SOURCES ... [DEPS ...] [RESOURCE_LOCK name]): a GoogleTest executable; each test
# case runs in its own process with a fresh data root (see tests/support/TestMain.cpp) on Qt's
# offscreen platform. Cases of executables that share a RESOURCE_LOCK (something outside the data
# root, such as a fixed keyring service) never run at the same time.
function(mv_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
  set(lock "")
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE testmain ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable only: discovery splits a list value into separate properties. TestMain.cpp
    # sets MV_BUILD_DIR and MV_SOURCE_DIR.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300
               ${lock})
endfunction()

# mv_fuzz(NAME SOURCES ... [DEPS ...] [CORPUS dir]): a fuzz target defining LLVMFuzzerTestOneInput.
# By default it links the project's own seeded mutator and runs briefly as a test; with
# MV_LIBFUZZER (clang) it is a libFuzzer binary for long runs by hand (`make fuzz`).
# RUNS (default 20000) bounds the test run of a target whose every input is costly (a file to open).
function(mv_fuzz name)
  cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
  if(MV_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE fuzzdriver)
    set(corpus "")
    if(A_CORPUS)
      set(corpus ${A_CORPUS})
    endif()
    set(runs 20000)
    if(A_RUNS)
      set(runs ${A_RUNS})
    endif()
    add_test(NAME ${name} COMMAND ${name} --runs=${runs} ${corpus})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MYVELTORA_HOME=${CMAKE_BINARY_DIR}/fuzz-home")
  endif()
endfunction()

# mv_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program run by `make bench`.
function(mv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
endfunction()
