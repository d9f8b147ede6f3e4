# kr_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR
# (not below it; main.cpp is left to the program).
function(kr_library name dir)
  kr_library_of(${name} DIRS ${dir} DEPS ${ARGN})
endfunction()

# kr_library_of(NAME DIRS dir... DEPS dep...): one static library of every
# .cpp in the folders (not below them; main.cpp is left to the program).
# A folder without code is a mistake in the tree, not a library to leave
# out.
function(kr_library_of name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DIRS;DEPS")
  set(srcs)
  foreach(dir ${arg_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    if(NOT found)
      message(FATAL_ERROR "${name}: no sources in ${dir}")
    endif()
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
endfunction()

# kr_program(NAME DIR [DEPS ...]): the program NAME from DIR/main.cpp and the
# library NAME_lib of the rest of DIR; lands in build/bin. The program runs
# on the real machine (pc_host); the library knows only the PC model.
function(kr_program name dir)
  kr_library(${name}_lib ${dir} ${ARGN})
  add_executable(${name} ${dir}/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib pc_host)
endfunction()

# kr_test(NAME DIR [DEPS ...]): one GoogleTest program of every .cpp below DIR.
function(kr_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    message(FATAL_ERROR "${name}: no tests in ${dir}")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KR_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    KR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # GoogleTest's headers dominate the tests' build time: compile them once
  # per test program.
  target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/pch.h)
  if(KR_TEST_COMPILE_OPTIONS)
    target_compile_options(${name} PRIVATE ${KR_TEST_COMPILE_OPTIONS})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # With the standard headers precompiled, g++ 12 reports its false
    # warnings on string concatenation and moves in the tests (GCC bugs
    # 105329, 105651; the moves with _FORTIFY_SOURCE).
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  # Parameterised tests are named by their own name generators, never by
  # printed parameter bytes (which change from run to run).
  gtest_discover_tests(${name} NO_PRETTY_VALUES NO_PRETTY_TYPES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
