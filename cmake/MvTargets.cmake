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

# Include folders follow the layer map (cmake/layers.txt): a library's sources see the headers of
# its own folder of the map and of the libraries it links, never the whole of src/, so that an
# include the target does not declare does not compile. Each folder of the map gets a view under
# build/layer-include: links to its files, without the folders that have rows of their own.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt _mv_layer_rows REGEX "^src/[^:]*:")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/layers.txt)
set(MV_LAYER_FOLDERS)
foreach(row IN LISTS _mv_layer_rows)
  string(REGEX REPLACE "[ \t]*:.*" "" folder "${row}")
  list(APPEND MV_LAYER_FOLDERS ${folder})
endforeach()

# The longest folder of the map that holds `dir` (absolute), or "" for none.
function(_mv_layer_folder_of dir out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
  set(best "")
  foreach(folder IN LISTS MV_LAYER_FOLDERS)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if(length GREATER bestLength AND (relative STREQUAL folder OR relative MATCHES "^${folder}/"))
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Mirrors the folder `source` at `destination` with symbolic links, leaving out the folders of
# the map nested in it. A folder with none nested is one link.
function(_mv_layer_mirror source destination)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
  set(nested)
  foreach(folder IN LISTS MV_LAYER_FOLDERS)
    if(folder MATCHES "^${relative}/")
      list(APPEND nested ${folder})
    endif()
  endforeach()
  if(NOT nested)
    # A folder that once had nested rows was mirrored as a directory: a build folder kept across
    # a move of those rows holds it still.
    if(IS_SYMLINK ${destination})
      file(REMOVE ${destination})
    elseif(IS_DIRECTORY ${destination})
      file(REMOVE_RECURSE ${destination})
    endif()
    get_filename_component(parent ${destination} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${destination} SYMBOLIC)
    return()
  endif()
  if(IS_SYMLINK ${destination})
    file(REMOVE ${destination})
  endif()
  file(MAKE_DIRECTORY ${destination})
  # Watched, so that a file added later reaches the view without configuring by hand.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
  foreach(entry IN LISTS entries)
    set(path ${relative}/${entry})
    if(path IN_LIST nested)
      if(IS_SYMLINK ${destination}/${entry})
        file(REMOVE ${destination}/${entry})
      endif()
      continue()
    endif()
    set(holdsNested FALSE)
    foreach(folder IN LISTS nested)
      if(folder MATCHES "^${path}/")
        set(holdsNested TRUE)
      endif()
    endforeach()
    if(holdsNested)
      _mv_layer_mirror(${source}/${entry} ${destination}/${entry})
    else()
      if(IS_SYMLINK ${destination}/${entry})
        file(REMOVE ${destination}/${entry})
      endif()
      file(CREATE_LINK ${source}/${entry} ${destination}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# The include folder of the map's folder holding `dir`: its view, made on first use.
function(_mv_layer_include dir out)
  _mv_layer_folder_of(${dir} folder)
  if(NOT folder)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
    message(WARNING "${relative} has no row in cmake/layers.txt: add one in its layer; until then it sees all of src/")
    set(${out} ${PROJECT_SOURCE_DIR}/src PARENT_SCOPE)
    return()
  endif()
  string(MAKE_C_IDENTIFIER ${folder} id)
  set(view ${CMAKE_BINARY_DIR}/layer-include/${id})
  get_property(made GLOBAL PROPERTY MV_LAYER_VIEW_${id})
  if(NOT made)
    string(REGEX REPLACE "^src/" "" inner ${folder})
    _mv_layer_mirror(${PROJECT_SOURCE_DIR}/${folder} ${view}/${inner})
    set_property(GLOBAL PROPERTY MV_LAYER_VIEW_${id} TRUE)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# A target made in a folder of src/ sees the headers of that folder (PUBLIC for libraries).
function(_mv_own_headers name scope)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(relative MATCHES "^src/")
    _mv_layer_include(${CMAKE_CURRENT_SOURCE_DIR} view)
    target_include_directories(${name} ${scope} ${view})
  endif()
endfunction()

# mv_library(NAME SOURCES ... [DEPS public-deps ...] [PRIVATE_DEPS ...])
function(mv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _mv_own_headers(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
endfunction()

# mv_module(NAME SOURCES ... [DEPS ...]): a shared module opened on first use
# (platform/foundation/Module.h), built as build/lib/myveltora-NAME.so. It sees the headers of its
# folder and of the foundation (for the entry macro) and links only outside libraries: the
# program's own code stays in the program, once.
function(mv_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name}module MODULE ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY MV_MODULES ${name}module)
  _mv_own_headers(${name}module PRIVATE)
  _mv_layer_include(${PROJECT_SOURCE_DIR}/src/platform/foundation foundationView)
  target_include_directories(${name}module PRIVATE ${foundationView})
  set_target_properties(${name}module PROPERTIES
    PREFIX "" OUTPUT_NAME myveltora-${name} LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name}module PRIVATE ${A_DEPS})
  target_compile_options(${name}module PRIVATE ${MV_WARNINGS})
  # Every symbol resolved at link time, so the module cannot lean on the program's own code.
  # (Sanitized builds leave the runtime's symbols to the program.)
  if(NOT MV_SANITIZE AND NOT MV_TSAN AND NOT MV_LIBFUZZER)
    target_link_options(${name}module PRIVATE -Wl,-z,defs)
  endif()
endfunction()

# mv_tool(NAME SOURCES ... [DEPS ...]): a program in build/bin.
function(mv_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _mv_own_headers(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
endfunction()

# mv_test(NAME SOURCES ... [DEPS ...] [RESOURCE_LOCK name] [SERIAL] [TIMEOUT seconds]): a GoogleTest executable;
# each test case runs in its own process with a fresh data root (see tests/support/TestMain.cpp)
# on Qt's offscreen platform. Cases of executables that share a RESOURCE_LOCK (something outside
# the data root, such as a fixed keyring service) never run at the same time. Cases of a SERIAL
# executable run while nothing else does (they race the kernel's own pace, as through a
# pseudo-terminal, and other tests' load would decide the outcome). A case that runs longer than
# TIMEOUT seconds (300 unless given) is stopped as hung.
function(mv_test name)
  cmake_parse_arguments(A "SERIAL" "RESOURCE_LOCK;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(lock "")
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  if(A_SERIAL)
    list(APPEND lock RUN_SERIAL TRUE)
  endif()
  add_executable(${name} ${A_SOURCES})
  _mv_own_headers(${name} PRIVATE)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE testmain ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable only: discovery splits a list value into separate properties. TestMain.cpp
    # sets MV_BUILD_DIR and MV_SOURCE_DIR.
    # The executable's name is its cases' label (`ctest -L e2e_tests`).
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               LABELS ${name}
               TIMEOUT ${A_TIMEOUT}
               ${lock})
endfunction()

# mv_fuzz(NAME SOURCES ... [DEPS ...] [CORPUS dir]): a fuzz target defining LLVMFuzzerTestOneInput.
# By default it links the project's own seeded mutator and runs briefly as a test; with
# MV_LIBFUZZER (clang) it is a libFuzzer binary for long runs by hand (`make fuzz`).
# RUNS (default 20000) bounds the test run of a target whose every input is costly (a file to open).
# MALLOC_LIMIT_MB and RSS_LIMIT_MB (given together) fail an input that allocates more than that at
# once, or leaves more resident: both drivers get them as libFuzzer's flags, the command line's own
# flags winning.
function(mv_fuzz name)
  cmake_parse_arguments(A "" "CORPUS;RUNS;MALLOC_LIMIT_MB;RSS_LIMIT_MB" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_MALLOC_LIMIT_MB AND A_RSS_LIMIT_MB)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FuzzMemoryLimits.cpp)
    target_compile_definitions(${name} PRIVATE MV_FUZZ_MALLOC_LIMIT_MB=${A_MALLOC_LIMIT_MB}
                                                MV_FUZZ_RSS_LIMIT_MB=${A_RSS_LIMIT_MB})
  endif()
  _mv_own_headers(${name} PRIVATE)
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
  _mv_own_headers(${name} PRIVATE)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
  target_compile_options(${name} PRIVATE ${MV_WARNINGS})
endfunction()
