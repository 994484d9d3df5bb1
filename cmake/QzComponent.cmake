# Helpers that give every component the same shape: library sources, one
# GoogleTest binary, fuzz targets and benchmarks are found by file name, so a
# new file needs no change here.
#   foo.cpp         library source
#   foo_test.cpp    test, linked into <component>_tests
#   foo_fuzz.cpp    libFuzzer target fuzz_foo (seed corpus: fuzz/corpus/foo/)
#   bench/*.cpp     benchmark, linked into <component>_bench
#   testing/*.cpp   test support of a component or one of its folders (fakes, peers),
#                   linked into its tests

function(qz_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER all EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  set(kept)
  foreach(f ${all})
    file(RELATIVE_PATH rel ${dir} ${f})
    if(NOT rel MATCHES "(^|/)(bench|testing)/")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# qz_component(NAME <name> DIR <dir> LIBS <libs...> [TEST_ENV <VAR=value...>])
function(qz_component)
  cmake_parse_arguments(C "" "NAME;DIR" "LIBS;TEST_ENV" ${ARGN})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${C_DIR}/*_test.cpp")
  # The component's testing/ folder and those of its sub-folders.
  file(GLOB_RECURSE support CONFIGURE_DEPENDS "${C_DIR}/*.cpp")
  list(FILTER support INCLUDE REGEX "/testing/[^/]*\\.cpp$")
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  # A ThreadSanitizer build runs only the tests a component lists for it.
  if(tests AND NOT QZ_TSAN)
    add_executable(${C_NAME}_tests ${tests} ${support})
    target_link_libraries(${C_NAME}_tests PRIVATE ${C_LIBS} qztesting GTest::gtest GTest::gmock GTest::gtest_main)
    # LeakSanitizer without its thread-local scan (testing/lsan.supp says why),
    # for the tests and the programs they start.
    set(env_property ENVIRONMENT
        "LSAN_OPTIONS=use_tls=0:suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp" ${C_TEST_ENV})
    gtest_discover_tests(${C_NAME}_tests
      PROPERTIES LABELS ${C_NAME} ${env_property}
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()

  if(QZ_FUZZ)
    file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS "${C_DIR}/*_fuzz.cpp")
    foreach(src ${fuzzers})
      get_filename_component(stem ${src} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" stem ${stem})
      set(target fuzz_${stem})
      add_executable(${target} ${src})
      target_link_libraries(${target} PRIVATE ${C_LIBS})
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
      # Targets that set up a machine with a sample package find it here.
      target_compile_definitions(${target} PRIVATE QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      get_filename_component(srcdir ${src} DIRECTORY)
      add_test(NAME fuzz.${stem}
        COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.sh $<TARGET_FILE:${target}>
                ${CMAKE_BINARY_DIR}/fuzz-work/${stem} ${srcdir}/fuzz/corpus/${stem} ${QZ_FUZZ_SECONDS})
      set_tests_properties(fuzz.${stem} PROPERTIES LABELS "fuzz;${C_NAME}" TIMEOUT 300)
    endforeach()
  endif()

  if(QZ_BENCH)
    file(GLOB_RECURSE benches CONFIGURE_DEPENDS "${C_DIR}/bench/*.cpp")
    if(benches)
      add_executable(${C_NAME}_bench ${benches})
      target_link_libraries(${C_NAME}_bench PRIVATE ${C_LIBS} benchmark::benchmark benchmark::benchmark_main)
      target_compile_definitions(${C_NAME}_bench PRIVATE QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      # Smoke run: checks the benchmarks still work; real numbers come from scripts/bench.
      add_test(NAME bench.${C_NAME}
        COMMAND ${C_NAME}_bench --benchmark_min_time=0.001)
      set_tests_properties(bench.${C_NAME} PROPERTIES LABELS "bench;${C_NAME}" TIMEOUT 600
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
  endif()
endfunction()
