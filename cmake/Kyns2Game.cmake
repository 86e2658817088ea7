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

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(K2G_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main GTest::gmock)
    k2g_add_test_shards(${name}_tests)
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

# Every public header must compile when included alone.
function(k2g_header_check_target)
  get_property(headers GLOBAL PROPERTY K2G_PUBLIC_HEADERS)
  set(units "")
  foreach(h IN LISTS headers)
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
  if(units)
    add_library(header_check OBJECT ${units})
    target_link_libraries(header_check PRIVATE k2g_options)
  endif()
endfunction()
