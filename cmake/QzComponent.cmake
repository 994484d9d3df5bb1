# Helpers that give every component the same shape: library sources, one
# GoogleTest binary, fuzz targets and benchmarks are found by file name, so a
# new file needs no change here.
#   foo.cpp         library source
#   foo_test.cpp    test, linked into <component>_tests
#   foo_fuzz.cpp    libFuzzer target fuzz_foo (seed corpus: fuzz/corpus/foo/); the
#                   targets of a component are one program (see qz_fuzz_program)
#   bench/*.cpp     benchmark, linked into <component>_bench
#   testing/*.cpp   test support of a component or one of its folders (fakes, peers),
#                   linked into its tests
# Test code is every target whose name ends in "_tests" and every target under the
# top testing/ folder: it gets QZ_TEST_OPTIONS. Each "_tests" binary uses one
# precompiled header of GoogleTest and the common standard headers, compiled once for
# all of them (qz_test_pch), compiles its test files in unity units of up to
# QZ_UNITY_TESTS files of one folder (qz_unity_groups), and is linked as a
# fixed-address executable: ctest starts it once per test, and a position-independent
# one spends most of a short test relocating itself.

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

# qz_component(NAME <name> DIR <dir> LIBS <libs...> [TEST_ENV <VAR=value...>]
#              [SLOW_TESTS <gtest filter>])
# SLOW_TESTS: the tests that run many processes for long (the settings changed by
# several programs at once): labelled "slow" instead (a list of labels does not
# pass through test discovery), which scripts/test runs from the
# optimised tree rather than under the sanitizers.
function(qz_component)
  cmake_parse_arguments(C "" "NAME;DIR;SLOW_TESTS" "LIBS;TEST_ENV" ${ARGN})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${C_DIR}/*_test.cpp")
  # The component's testing/ folder and those of its sub-folders.
  file(GLOB_RECURSE support CONFIGURE_DEPENDS "${C_DIR}/*.cpp")
  list(FILTER support INCLUDE REGEX "/testing/[^/]*\\.cpp$")
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  # A ThreadSanitizer build runs only the tests a component lists for it.
  if(tests AND NOT QZ_TSAN)
    add_executable(${C_NAME}_tests ${tests} ${support})
    qz_unity_groups(${C_NAME}_tests ${C_DIR} "${tests}" ${QZ_UNITY_TESTS})
    target_link_libraries(${C_NAME}_tests PRIVATE ${C_LIBS} qztesting GTest::gtest GTest::gmock GTest::gtest_main)
    # LeakSanitizer without its thread-local scan (testing/lsan.supp says why),
    # for the tests and the programs they start; no list of the suppressions
    # used at exit, which would land in the middle of a tool's output.
    set(env_property ENVIRONMENT
        "LSAN_OPTIONS=use_tls=0:print_suppressions=0:suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp" ${C_TEST_ENV})
    if(C_SLOW_TESTS)
      gtest_discover_tests(${C_NAME}_tests
        TEST_FILTER "-${C_SLOW_TESTS}"
        PROPERTIES LABELS ${C_NAME} ${env_property}
        DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
      gtest_discover_tests(${C_NAME}_tests
        TEST_FILTER "${C_SLOW_TESTS}"
        PROPERTIES LABELS slow ${env_property} TIMEOUT 900
        DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    else()
      gtest_discover_tests(${C_NAME}_tests
        PROPERTIES LABELS ${C_NAME} ${env_property}
        DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
  endif()

  if(QZ_FUZZ)
    file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS "${C_DIR}/*_fuzz.cpp")
    if(fuzzers)
      qz_fuzz_program(${C_NAME} "${fuzzers}" "${C_LIBS}")
    endif()
  endif()

  if(QZ_BENCH)
    file(GLOB_RECURSE benches CONFIGURE_DEPENDS "${C_DIR}/bench/*.cpp")
    if(benches)
      qz_namespace_units(${C_NAME}_bench benches "${benches}" "")
      add_executable(${C_NAME}_bench ${benches})
      target_link_libraries(${C_NAME}_bench PRIVATE ${C_LIBS} benchmark::benchmark benchmark::benchmark_main)
      target_compile_definitions(${C_NAME}_bench PRIVATE QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      # Smoke run: checks the benchmarks still work; real numbers come from scripts/bench.
      add_test(NAME bench.${C_NAME}
        COMMAND ${C_NAME}_bench --benchmark_min_time=0.001)
      # COST: a parallel ctest starts the longest tests first (a run without the timings
      # of an earlier one, as on a clean clone, knows only these), so none of them is
      # left running alone at the end.
      # A benchmark that skips with an error exits 0; its message fails the run.
      set_tests_properties(bench.${C_NAME} PROPERTIES LABELS "bench;${C_NAME}" TIMEOUT 600
        COST 100 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
    endif()
  endif()
endfunction()

# qz_unity_groups(<target> <dir> <sources>): compiles the sources as unity
# translation units of up to QZ_UNITY_TESTS files each, formed within each folder
# in file name order. A unit never spans folders, so a new file changes only the
# units of its own folder: a name two of them both define at file scope shows up
# in the build of the change that adds the second one (rename one, or share the
# helper through the folder's testing/). A file that cannot share a unit (it
# includes headers that do not go together with its neighbours', such as
# net-snmp's beside the platform's sockets) is marked in its component's
# CMakeLists.txt with the source property SKIP_UNITY_BUILD_INCLUSION.
function(qz_unity_groups target dir sources size)
  if(NOT size GREATER 1)
    return()
  endif()
  list(SORT sources)
  set(last_folder "")
  foreach(src ${sources})
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    file(RELATIVE_PATH rel ${dir} ${src})
    get_filename_component(folder "${rel}" DIRECTORY)
    if(NOT folder STREQUAL last_folder)
      set(last_folder "${folder}")
      set(count 0)
      set(unit 0)
    endif()
    if(count EQUAL size)
      set(count 0)
      math(EXPR unit "${unit} + 1")
    endif()
    math(EXPR count "${count} + 1")
    string(MAKE_C_IDENTIFIER "${folder}_${unit}" group)
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP "${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc takes a file a unit includes for a header and warns for every test whose
    # fixture is in the file's anonymous namespace; in a header that would be a
    # fault, here it is the file's own code.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qz_fuzz_program(<component> <sources> <libs>): the component's libFuzzer
# targets as one program, <component>_fuzzers, linked once. In each target's
# source the libFuzzer entries are renamed to its own; the program runs the
# target its name asks for: fuzz_<name>, a link to it beside it, is the target
# (build/asan/<component>/fuzz_<name>, with libFuzzer's usual options). ctest
# runs each target for QZ_FUZZ_SECONDS over its seed corpus fuzz/corpus/<name>/.
function(qz_fuzz_program component sources libs)
  set(program ${component}_fuzzers)
  set(declarations "")
  set(table "")
  set(links "")
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem ${stem})
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT QZ_UNITY_FUZZ GREATER 1 OR alone)
      set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS
        "LLVMFuzzerTestOneInput=LLVMFuzzerTestOneInput_${stem}_fuzz;LLVMFuzzerInitialize=LLVMFuzzerInitialize_${stem}_fuzz")
    endif()
    string(APPEND declarations "int LLVMFuzzerTestOneInput_${stem}_fuzz(const uint8_t*, size_t);\n"
                               "int LLVMFuzzerInitialize_${stem}_fuzz(int*, char***) __attribute__((weak));\n")
    string(APPEND table "    {\"${stem}\", LLVMFuzzerTestOneInput_${stem}_fuzz, LLVMFuzzerInitialize_${stem}_fuzz},\n")
    list(APPEND links COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${program}>
                              ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${stem})
    get_filename_component(srcdir ${src} DIRECTORY)
    add_test(NAME fuzz.${stem}
      COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.sh ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${stem}
              ${CMAKE_BINARY_DIR}/fuzz-work/${stem} ${srcdir}/fuzz/corpus/${stem} ${QZ_FUZZ_SECONDS})
    set_tests_properties(fuzz.${stem} PROPERTIES LABELS "fuzz;${component}" TIMEOUT 300
      COST ${QZ_FUZZ_SECONDS})
  endforeach()
  set(units ${sources})
  qz_namespace_units(${program} units "${sources}" "LLVMFuzzerTestOneInput;LLVMFuzzerInitialize")
  set(main ${CMAKE_CURRENT_BINARY_DIR}/${program}_main.cpp)
  file(CONFIGURE OUTPUT ${main} @ONLY CONTENT [=[
// Made by cmake/QzComponent.cmake: runs the fuzz target that the program's name
// (fuzz_<target>) asks for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
@declarations@}

namespace {
struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
    int (*init)(int*, char***);
};
constexpr Target kTargets[] = {
@table@};
const Target* chosen = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* path = (*argv)[0];
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    for (const Target& target : kTargets) {
        if (std::strncmp(name, "fuzz_", 5) == 0 && std::strcmp(name + 5, target.name) == 0)
            chosen = &target;
    }
    if (!chosen) {
        std::fprintf(stderr, "%s: run as fuzz_<target>, one of:", path);
        for (const Target& target : kTargets) std::fprintf(stderr, " fuzz_%s", target.name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    std::fprintf(stderr, "fuzz target: %s\n", chosen->name);
    return chosen->init ? chosen->init(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return chosen->run(data, size);
}
]=])
  add_executable(${program} ${units} ${main})
  target_link_libraries(${program} PRIVATE ${libs})
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  # Targets that set up a machine with a sample package find it here.
  target_compile_definitions(${program} PRIVATE QZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_custom_command(TARGET ${program} POST_BUILD ${links} VERBATIM)
endfunction()

# qz_namespace_units(<target> <sources-var> <sources> <renames>): replaces the
# list in <sources-var> with unity units of up to QZ_UNITY_FUZZ of the sources
# each. In a unit, every source's headers come first, outside any namespace, so
# that the same #include inside the source's namespace finds them already read;
# the source itself then follows inside a namespace of its own, so that its
# file-scope names (the anonymous namespaces of neighbours name their helpers
# alike) stay its own. <renames> lists names to define, per source, as the name
# followed by "_" and the source's stem (the fuzz targets' libFuzzer entries).
# A source that cannot share a unit (a friend class at file scope, say) is
# marked SKIP_UNITY_BUILD_INCLUSION and stays as it is. Units are written at
# configure time from the sources' #include lines, so a change to a source
# configures again.
function(qz_namespace_units target sources_var sources renames)
  if(NOT QZ_UNITY_FUZZ GREATER 1)
    return()
  endif()
  list(SORT sources)
  set(out "")
  set(includes "")
  set(text "")
  set(count 0)
  set(unit 0)
  list(LENGTH sources total)
  set(seen 0)
  foreach(src ${sources})
    math(EXPR seen "${seen} + 1")
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      list(APPEND out ${src})
    else()
      get_filename_component(stem ${src} NAME_WE)
      file(STRINGS ${src} lines REGEX "^#include ")
      list(APPEND includes ${lines})
      string(APPEND text "namespace qz_unit_${stem} {\n")
      foreach(name ${renames})
        string(APPEND text "#define ${name} ${name}_${stem}\n")
      endforeach()
      string(APPEND text "#include \"${src}\"\n")
      foreach(name ${renames})
        string(APPEND text "#undef ${name}\n")
      endforeach()
      string(APPEND text "}  // namespace qz_unit_${stem}\n")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
      math(EXPR count "${count} + 1")
    endif()
    if(count GREATER 0 AND (count EQUAL QZ_UNITY_FUZZ OR seen EQUAL total))
      list(REMOVE_DUPLICATES includes)
      list(JOIN includes "\n" include_text)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unit_${unit}.cpp)
      file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
        "// Made by cmake/QzComponent.cmake (qz_namespace_units).\n@include_text@\n\n@text@")
      list(APPEND out ${file})
      math(EXPR unit "${unit} + 1")
      set(includes "")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  set(${sources_var} ${out} PARENT_SCOPE)
endfunction()

# qz_test_pch(): the precompiled header every "_tests" binary uses, compiled once
# for all of them by a target of its own with the flags of test code (the binaries'
# further definitions do not change what these headers say).
function(qz_test_pch)
  set(main ${CMAKE_BINARY_DIR}/qz_test_pch.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  add_executable(qz_test_pch EXCLUDE_FROM_ALL ${main})
  target_link_libraries(qz_test_pch PRIVATE GTest::gtest GTest::gmock)
  set_property(TARGET qz_test_pch PROPERTY QZ_TEST_CODE ON)
  target_precompile_headers(qz_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm>
    <atomic> <cstring> <filesystem> <fstream> <functional> <map> <memory> <set>
    <sstream> <string> <thread> <vector>)
endfunction()

# Marks the test code of the directory and its subdirectories (see the top of this file).
function(qz_test_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    if(t MATCHES "_tests$" OR dir MATCHES "^${PROJECT_SOURCE_DIR}/testing(/|$)")
      set_property(TARGET ${t} PROPERTY QZ_TEST_CODE ON)
    endif()
    get_property(type TARGET ${t} PROPERTY TYPE)
    if(t MATCHES "_tests$" AND type STREQUAL "EXECUTABLE")
      target_precompile_headers(${t} REUSE_FROM qz_test_pch)
      target_link_options(${t} PRIVATE -no-pie)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qz_test_code(${sub})
  endforeach()
endfunction()
