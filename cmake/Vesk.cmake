# Build helpers shared by every folder of the tree.

set(VESK_WARNINGS -Wall -Wextra)

# Compile options of our own code (third-party headers are included as SYSTEM).
function(vesk_target_defaults target)
  target_compile_options(${target} PRIVATE ${VESK_WARNINGS})
endfunction()

function(vesk_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# vesk_add_gtest(<name> LABEL <folder label> [CONCURRENCY] SOURCES ... LIBS ...)
# Every case becomes a CTest test carrying the folder label (and "concurrency" for
# executables whose cases race threads, which the tsan pass runs).
function(vesk_add_gtest name)
  cmake_parse_arguments(T "CONCURRENCY" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vesk_add_gtest(${name}) needs a LABEL")
  endif()
  add_executable(${name} ${T_SOURCES})
  vesk_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vesk_testing_main)
  set(labels ${T_LABEL})
  if(T_CONCURRENCY)
    list(APPEND labels concurrency)
    set_property(GLOBAL APPEND PROPERTY VESK_CONCURRENCY_TESTS ${name})
  endif()
  # The label list goes through three list expansions before it reaches the discovered
  # tests; seven backslashes keep its separators intact until the last one.
  string(REPLACE ";" [=[\\\\\\\;]=] escaped_labels "${labels}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${escaped_labels}" TIMEOUT 60)
endfunction()

# Aggregate targets: the tsan pass builds only the executables that hold concurrency
# cases; `benchmarks` builds every benchmark program.
function(vesk_finish_aggregate_targets)
  get_property(tests GLOBAL PROPERTY VESK_CONCURRENCY_TESTS)
  add_custom_target(concurrency_tests)
  if(tests)
    add_dependencies(concurrency_tests ${tests})
  endif()
  get_property(benches GLOBAL PROPERTY VESK_BENCHMARKS)
  add_custom_target(benchmarks)
  if(benches)
    add_dependencies(benchmarks ${benches})
  endif()
endfunction()

# vesk_add_bench(<name> SOURCES ... LIBS ...)
function(vesk_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  vesk_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY VESK_BENCHMARKS ${name})
endfunction()

# vesk_folder(<target> LABEL <label> [SHARED] [OUTPUT_NAME <name>] [LIBS ...] [TEST_LIBS ...])
# One folder, one library: every *.cpp of the folder but its tests; *_test.cpp files make
# <target>_tests, *_concurrency_test.cpp files make <target>_concurrency_tests (labelled
# "concurrency" as well). New files are picked up without editing this folder's list.
function(vesk_folder target)
  cmake_parse_arguments(F "SHARED" "LABEL;OUTPUT_NAME" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources)
  set(tests)
  set(concurrency)
  foreach(f ${all})
    if(f MATCHES "_concurrency_test\\.cpp$")
      list(APPEND concurrency ${f})
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(F_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  if(F_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${F_OUTPUT_NAME})
  endif()
  vesk_target_defaults(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${F_LIBS})
  if(tests)
    vesk_add_gtest(${target}_tests LABEL ${F_LABEL} SOURCES ${tests} LIBS ${target} ${F_TEST_LIBS} vesk_testing)
  endif()
  if(concurrency)
    vesk_add_gtest(${target}_concurrency_tests LABEL ${F_LABEL} CONCURRENCY
      SOURCES ${concurrency} LIBS ${target} ${F_TEST_LIBS} vesk_testing)
  endif()
endfunction()

# vesk_asio_coroutines(<target>...): the targets' Asio code uses co_await. Asio 1.74 turns its
# coroutine support on only for GCC (for clang it looks for the coroutines TS), so clang, whose
# C++20 coroutines work with libstdc++'s <coroutine>, gets the two switches by hand. Clang before
# 15 cannot emit the function-type check's prologue for coroutines made from templates ("Cannot
# represent a difference across sections", fixed in LLVM 15): that one check is left out of
# these targets; every other sanitizer still covers them.
function(vesk_asio_coroutines)
  foreach(target ${ARGN})
    target_compile_definitions(${target} PRIVATE
      $<$<CXX_COMPILER_ID:Clang>:BOOST_ASIO_HAS_CO_AWAIT=1 BOOST_ASIO_HAS_STD_COROUTINE=1>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
      target_compile_options(${target} PRIVATE -fno-sanitize=function)
    endif()
  endforeach()
endfunction()
