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
