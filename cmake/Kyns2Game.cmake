# Shared build rules: warnings, sanitizers, one static library per top-level
# directory, one test binary per library, and the header self-sufficiency check.

add_library(k2g_options INTERFACE)
target_compile_options(k2g_options INTERFACE -Wall -Wextra)
# GCC 12's -Wrestrict misfires inside libstdc++'s std::string at -O2 (a false
# overlap of memcpy ranges in char_traits), so optimised builds could never be
# clean; the warning is kept for every other compiler version.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(k2g_options INTERFACE -Wno-restrict)
endif()
target_include_directories(k2g_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_features(k2g_options INTERFACE cxx_std_20)
if(K2G_WERROR)
  target_compile_options(k2g_options INTERFACE -Werror)
endif()
if(K2G_HEAP_MALLOC)
  target_compile_definitions(k2g_options INTERFACE K2G_HEAP_MALLOC=1)
endif()
if(K2G_SANITIZE)
  set(_k2g_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(k2g_options INTERFACE ${_k2g_san})
  target_link_options(k2g_options INTERFACE ${_k2g_san})
endif()
if(K2G_FUZZ)
  target_compile_options(k2g_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(k2g_options INTERFACE -fsanitize=address,undefined)
endif()
find_package(Threads REQUIRED)
target_link_libraries(k2g_options INTERFACE Threads::Threads)

set_property(GLOBAL PROPERTY K2G_PUBLIC_HEADERS "")

# ---- Build time
#
# Precompiled headers: each library gets one made of the headers that a good
# share of its sources include, and each test binary one of every header its
# test files include, so that a new library or test file needs no list of its
# own. Test binaries are unity builds: their files are compiled in batches,
# so that GoogleTest's and the library's templates are instantiated and
# compiled once per batch instead of once per file. Each file of a batch is
# wrapped in a namespace of its own, so that helpers of the same name in two
# test files never meet; that is why the test binary's precompiled header
# holds every header the files include (a header first seen inside the
# wrapping namespace would land in it), and why a test source that defines
# what a header declares is compiled on its own (k2g_unity_exclusions).
# The header check uses neither: it must see each header alone.
option(K2G_PCH "Precompiled headers for the libraries and the test binaries" ON)
option(K2G_UNITY_TESTS "Unity builds of the test binaries" ON)
set(K2G_UNITY_BATCH 8 CACHE STRING "Test files per unity batch")
# A library header goes into the library's precompiled header when at least
# one in K2G_PCH_SHARE of its sources (and two of them) include it.
set(K2G_PCH_SHARE 4 CACHE STRING "Inverse share of sources that must include a precompiled header")
# GCC 12's flow-based warnings misfire like its -Wrestrict above (a bound
# past the largest object, inside std::string's inlined copy); the standard
# headers keep them quiet, but a precompiled header loses that mark. So
# optimised builds with precompiled headers go without the ones that fire.
if(K2G_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  foreach(warning stringop-overflow stringop-overread array-bounds)
    target_compile_options(k2g_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-${warning}>)
  endforeach()
endif()

# ccache caches compilations that use a precompiled header only when told to
# overlook the two things a precompiled header can hide from it.
if(CCACHE_PROGRAM AND K2G_PCH)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CCACHE_PROGRAM})
endif()

# k2g_included_headers(<out> MIN_FILES <n> [ALL] FILES <file>...)
# The headers that at least n of the files include, in the order first seen:
# standard and system headers, and the public headers of the project's
# libraries (folders named h/) and of the shared test support. With ALL,
# every other header too (a folder's own helpers, by absolute path when they
# are named relative to the including file), but never an included source.
function(k2g_included_headers out)
  cmake_parse_arguments(I "ALL" "MIN_FILES" "FILES" ${ARGN})
  set(seen "")
  foreach(f IN LISTS I_FILES)
    get_filename_component(dir ${f} DIRECTORY)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(mine "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]+[>\"]).*$" "\\1" header "${line}")
      if(header MATCHES "^\"(.*)\"$")
        set(name ${CMAKE_MATCH_1})
        if(NOT name MATCHES "\\.(h|hh|hpp|hxx|inl)$")
          continue()
        elseif(EXISTS ${PROJECT_SOURCE_DIR}/${name})
          if(NOT I_ALL AND NOT name MATCHES "(/h/[^/]+|^testsupport/[^/]+)$")
            continue()
          endif()
        elseif(EXISTS ${dir}/${name})
          if(NOT I_ALL)
            continue()
          endif()
          set(header "\"${dir}/${name}\"")
        elseif(NOT I_ALL)
          continue()
        endif()
      endif()
      list(APPEND mine "${header}")
    endforeach()
    list(REMOVE_DUPLICATES mine)
    foreach(header IN LISTS mine)
      string(MAKE_C_IDENTIFIER "${header}" id)
      if(NOT DEFINED _k2g_n_${id})
        set(_k2g_n_${id} 0)
        list(APPEND seen "${header}")
      endif()
      math(EXPR _k2g_n_${id} "${_k2g_n_${id}} + 1")
    endforeach()
  endforeach()
  set(system "")
  set(project "")
  foreach(header IN LISTS seen)
    string(MAKE_C_IDENTIFIER "${header}" id)
    if(_k2g_n_${id} LESS I_MIN_FILES)
      continue()
    endif()
    if(header MATCHES "^<")
      list(APPEND system "${header}")
    else()
      list(APPEND project "${header}")
    endif()
  endforeach()
  set(${out} ${system} ${project} PARENT_SCOPE)
endfunction()

# Precompiles the headers for the target. Each is included only where the
# compiler finds it: a file may include a header under a condition (a
# sanitizer's interface, say) that this build does not have.
function(k2g_write_pch target)
  set(text "// Generated: the precompiled headers of ${target}.\n")
  foreach(header IN LISTS ARGN)
    string(APPEND text "#if __has_include(${header})\n#include ${header}\n#endif\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_pch.h)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  target_precompile_headers(${target} PRIVATE ${file})
endfunction()

# The library's precompiled header: the headers its sources share.
function(k2g_library_pch target)
  if(NOT K2G_PCH)
    return()
  endif()
  set(sources ${ARGN})
  list(LENGTH sources count)
  math(EXPR least "(${count} + ${K2G_PCH_SHARE} - 1) / ${K2G_PCH_SHARE}")
  if(least LESS 2)
    set(least 2)
  endif()
  k2g_included_headers(headers MIN_FILES ${least} FILES ${sources})
  # Standard and system headers cost little to keep in the precompiled
  # header and much to parse in every file: any two files sharing one do.
  k2g_included_headers(shared MIN_FILES 2 FILES ${sources})
  list(FILTER shared INCLUDE REGEX "^<")
  set(headers ${shared} ${headers})
  list(REMOVE_DUPLICATES headers)
  if(headers)
    k2g_write_pch(${target} ${headers})
  endif()
endfunction()

# Test sources that define what headers declare (a test application, fakes
# that several binaries share) are compiled on their own, outside the unity
# batches and their namespaces: any source of the test binary from another
# folder than the library's tests/, and any test file with a header of the
# same name beside it. Run at the end of the library's folder, so that
# sources added there after k2g_library count too.
function(k2g_unity_exclusions target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(stem ${path} NAME_WE)
    get_filename_component(dir ${path} DIRECTORY)
    if(NOT dir STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/tests" OR EXISTS ${dir}/${stem}.h)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The test binary of a library: precompiled header and unity batches.
function(k2g_test_build target)
  set(tests ${ARGN})
  # The namespaces of the unity batches need the complete precompiled header.
  set(unity OFF)
  if(K2G_PCH AND K2G_UNITY_TESTS)
    set(unity ON)
  endif()
  if(K2G_PCH)
    if(unity)
      k2g_included_headers(headers MIN_FILES 1 ALL FILES ${tests})
    else()
      list(LENGTH tests count)
      math(EXPR least "(${count} + ${K2G_PCH_SHARE} - 1) / ${K2G_PCH_SHARE}")
      k2g_included_headers(headers MIN_FILES ${least} FILES ${tests})
    endif()
    set(headers <gtest/gtest.h> ${headers})
    list(REMOVE_DUPLICATES headers)
    k2g_write_pch(${target} ${headers})
  endif()
  if(unity)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${K2G_UNITY_BATCH}
      UNITY_BUILD_UNIQUE_ID K2G_UNITY_FILE_ID
      UNITY_BUILD_CODE_BEFORE_INCLUDE "namespace K2G_UNITY_FILE_ID {"
      UNITY_BUILD_CODE_AFTER_INCLUDE "}  // namespace K2G_UNITY_FILE_ID")
    # A test class deriving from a fixture in an unnamed namespace is fine in
    # its own file; GCC only warns because the file is now included.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # (A deferred call reads its arguments when it runs: the name goes in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL k2g_unity_exclusions [[${target}]])")
  endif()
endfunction()

# k2g_library(<name> DIRS <sub-folder>... [DEPS <lib>...])
# Sources are picked up from <dir>/source/*.cpp of each sub-folder (the folder
# itself when DIRS is "."); tests from tests/*.cpp into one binary <name>_tests.
function(k2g_library name)
  cmake_parse_arguments(K "" "" "DIRS;DEPS;SYSTEM_DEPS" ${ARGN})
  if(NOT K_DIRS)
    set(K_DIRS .)
  endif()
  set(sources "")
  set(headers "")
  foreach(d IN LISTS K_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/source/*.cpp)
    file(GLOB h CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/h/*.h)
    list(APPEND sources ${s})
    list(APPEND headers ${h})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC k2g_options ${K_DEPS} PRIVATE ${K_SYSTEM_DEPS})
  set_property(GLOBAL APPEND PROPERTY K2G_PUBLIC_HEADERS ${headers})
  k2g_library_pch(${name} ${sources})

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(K2G_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main GTest::gmock)
    # Linked like the program: its entry points are found by name among the
    # executable's dynamic symbols, and loaded components resolve them there.
    set_target_properties(${name}_tests PROPERTIES ENABLE_EXPORTS ON)
    k2g_test_build(${name}_tests ${tests})
    k2g_add_test_shards(${name}_tests)
    k2g_test_header_check(${name})
  endif()
endfunction()

# The tests' own headers must compile alone too: inside a test binary the
# precompiled header hides a missing include.
function(k2g_test_header_check name)
  if(NOT K2G_HEADER_CHECK)
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  k2g_header_units(units ${headers})
  if(units)
    add_library(${name}_test_header_check OBJECT ${units})
    target_link_libraries(${name}_test_header_check PRIVATE ${name} GTest::gtest GTest::gmock)
    # Whatever the library's CMakeLists adds to its test binary later.
    target_include_directories(${name}_test_header_check PRIVATE
      $<TARGET_PROPERTY:${name}_tests,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name}_test_header_check PRIVATE
      $<TARGET_PROPERTY:${name}_tests,COMPILE_DEFINITIONS>)
  endif()
endfunction()

# A test binary runs as K2G_TEST_SHARDS ctest entries, each a gtest shard of
# the whole binary: one process per shard instead of one per test case keeps
# the suite fast on two cores (the sanitizer start-up of a large binary costs
# about a second), while ctest still runs the shards side by side.
set(K2G_TEST_SHARDS 4 CACHE STRING "ctest entries per test binary")
function(k2g_add_test_shards target)
  math(EXPR last "${K2G_TEST_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}.${i} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}.${i} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${K2G_TEST_SHARDS};GTEST_SHARD_INDEX=${i};K2G_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  endforeach()
endfunction()

# One source per header that includes it twice (alone, and guarded); a
# source is rewritten only when its text changes, so nothing rebuilds for it.
function(k2g_header_units out)
  set(units "")
  foreach(h IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
    string(MAKE_C_IDENTIFIER "${rel}" id)
    set(unit ${CMAKE_BINARY_DIR}/header_check/${id}.cpp)
    set(text "#include \"${rel}\"\n#include \"${rel}\"\n")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    list(APPEND units ${unit})
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# Every public header must compile when included alone.
function(k2g_header_check_target)
  get_property(headers GLOBAL PROPERTY K2G_PUBLIC_HEADERS)
  k2g_header_units(units ${headers})
  if(units)
    add_library(header_check OBJECT ${units})
    target_link_libraries(header_check PRIVATE k2g_options)
  endif()
endfunction()
