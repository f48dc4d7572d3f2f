# Helpers shared by every folder's CMakeLists.
set(TIRNEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# The release stage of scripts/test.sh (and so CI) turns this on; a plain build keeps warnings as
# warnings, so that a newer compiler's new ones do not stop a developer's build.
option(TIRNEL_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" OFF)
if(TIRNEL_WARNINGS_AS_ERRORS)
  list(APPEND TIRNEL_WARNINGS -Werror)
endif()

# Unity builds: most of a unit's compile time is parsing the JUCE headers, which a batch of files
# parses once. Used for the tools, the test programs and the libraries outside dsp/ and analysis/
# (their units keep their own compile: the render output depends on them). A file whose file-local names clash with a
# neighbour's is marked SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.
option(TIRNEL_UNITY_BUILD "Compile the project's own code in batches of files" ON)
set(TIRNEL_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch")
function(tirnel_unity target)
  if(TIRNEL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TIRNEL_UNITY_BATCH_SIZE})
  endif()
  # A sanitizer build's time goes into optimising these targets' code (the test bodies' many
  # expanded assertions, the tools' and the editor's glue), while the code the sanitizers mostly
  # watch at work runs in dsp/ and analysis/ (still -O1).
  if(TIRNEL_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The test programs' own code in an optimised tree: -O1. The code under test is in the libraries and
# keeps the tree's optimisation; at -O3 the test bodies (thousands of expanded assertions) took twice
# the compile time for no check that needs it. Floating-point results do not depend on it (no
# fast-math, -ffp-contract=off).
function(tirnel_test_optimisation target)
  if(NOT TIRNEL_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# A tree with libFuzzer's coverage (TIRNEL_SANITIZE with fuzzer-no-link) keeps it where the fuzz
# targets read: the framework, the product's processor, the AAX layer, the package importer and the
# reference and audio file readers. It is off the render code of dsp/ (its callbacks in the
# per-sample loops made the soak run 40 % longer), the rest of analysis/, the editor and its window
# libraries, the tools and the test programs, where it only slowed the tests that run them (the ASan
# tree's largest test programs took 18 % more CPU time with coverage everywhere).
function(tirnel_without_fuzz_coverage target)
  if(TIRNEL_SANITIZE MATCHES "fuzzer")
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# tirnel_folder_library(<target> [DEPS ...]): a static library of every .cpp in the calling folder.
function(tirnel_folder_library target)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    # A folder with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE tirnel_juce ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${TIRNEL_WARNINGS})
  target_link_libraries(${target} PUBLIC tirnel_juce ${A_DEPS})
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/(dsp/[a-z]+|analysis)$")
    tirnel_unity(${target})
  endif()
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/(dsp/[a-z]+|gui/framework|gui/skins|product/editor)$")
    tirnel_without_fuzz_coverage(${target})
  endif()
endfunction()

# The files of a folder library that keep libFuzzer's coverage where the rest of the folder goes
# without: the readers a fuzz target explores.
function(tirnel_fuzz_coverage_only target)
  if(NOT TIRNEL_SANITIZE MATCHES "fuzzer")
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  foreach(src ${_sources})
    get_filename_component(_name ${src} NAME)
    if(NOT _name IN_LIST ARGN)
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
    endif()
  endforeach()
endfunction()

# The window test programs (and the window host's example runs). CI builds and runs them once, in
# the AddressSanitizer tree.
option(TIRNEL_DISPLAY_TESTS "Build the test programs that open windows" ON)

# With clang the test programs' units share one set of precompiled headers (JUCE's and GoogleTest's,
# about a quarter of a test unit's compile in the sanitizer tree), made once per tree. gcc's image of
# the same headers (over 300 MB) took about as long to load as the headers take to parse: not there.
# A program whose headers are configured otherwise (another JUCE module, a JUCE switch set before
# its include) passes OWN_HEADERS.
option(TIRNEL_PRECOMPILED_HEADERS "Precompile the headers the test programs share (clang)" ON)

# What every test program's own units are compiled with (the shared headers are made with the same).
function(tirnel_test_compile_settings target)
  tirnel_unity(${target})
  # A test program is one batch however many files it has: each batch parses the JUCE and GoogleTest
  # headers again (about 6 s of gcc's time), and the test files keep their file-local names apart.
  if(TIRNEL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  endif()
  tirnel_test_optimisation(${target})
  tirnel_without_fuzz_coverage(${target})
  # The sanitizer trees compile the test bodies without line tables (about a quarter of their
  # compile): the code under test keeps them, and a test's own failures name their lines anyway.
  if(TIRNEL_SANITIZE)
    target_compile_options(${target} PRIVATE -g0)
  endif()
  # In a batch each file is an included one, where gcc flags fixtures in anonymous namespaces.
  if(TIRNEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_compile_options(${target} PRIVATE ${TIRNEL_WARNINGS})
endfunction()

# clang links ThreadSanitizer's own new and delete whole into each program, where they meet the heap
# watch's: a program that watches the heap takes the runtime without its C++ part (its new and
# delete then allocate through malloc, which the runtime still watches).
function(tirnel_heap_watch_runtime target)
  if(NOT TIRNEL_SANITIZE MATCHES "thread" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.tsan-x86_64.a
                  OUTPUT_VARIABLE _runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${_runtime}")
    message(FATAL_ERROR "ThreadSanitizer's runtime for ${CMAKE_CXX_COMPILER} not found (${_runtime})")
  endif()
  target_link_options(${target} PRIVATE -fno-sanitize-link-runtime "LINKER:--whole-archive" ${_runtime}
                      "LINKER:--no-whole-archive" "LINKER:--dynamic-list=${_runtime}.syms")
  target_link_libraries(${target} PRIVATE pthread rt m dl)
endfunction()

# tirnel_heap_watch_malloc(<target>): a heap-watching program counts C's allocation functions too (JUCE
# allocates its own blocks with malloc); every ..._heap program does. Not under the sanitizers, whose
# runtimes are C's allocator.
function(tirnel_heap_watch_malloc target)
  if(TIRNEL_SANITIZE)
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/HeapWatchMalloc.cpp)
  target_compile_definitions(${target} PRIVATE TIRNEL_HEAP_WATCH_MALLOC=1)
  foreach(f aligned_alloc posix_memalign free)
    target_link_options(${target} PRIVATE "LINKER:--wrap=${f}")
  endforeach()
endfunction()

# Called once, before the test folders: the target whose precompiled headers the programs reuse.
# An object library, given an executable's position-independence so that the headers fit them.
function(tirnel_test_shared_headers)
  if(NOT TIRNEL_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_library(tirnel_test_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/SharedHeaders.cpp)
  tirnel_test_compile_settings(tirnel_test_headers)
  set_target_properties(tirnel_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(tirnel_test_headers PRIVATE -fPIE)
  target_link_libraries(tirnel_test_headers PRIVATE tirnel_testsupport GTest::gtest GTest::gmock)
  target_precompile_headers(tirnel_test_headers PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SharedHeaders.h)
endfunction()

# tirnel_folder_tests(<prefix> [DEPS ...]): the *Tests.cpp files of the calling folder, linked into a few
# GoogleTest programs by kind: <prefix> (plain); <prefix>_display (files named in DISPLAY_TESTS, run, listing
# included, through the DISPLAY_RUNNER command: a display for programs that open windows); ..._threading (files
# named *ThreadingTests.cpp, labelled "threading", which the ThreadSanitizer run selects); ..._heap (files that
# include HeapWatch.h, linked with its counting allocation functions). One program per kind rather than per file
# keeps sanitizer builds within CI's disk and link time; ctest still runs every test case in a process of its
# own. <prefix>_TARGET_OF_<stem> names the program a file went into; per-file definitions go on the source file.
function(tirnel_folder_tests prefix)
  cmake_parse_arguments(A "OWN_HEADERS" "DISPLAY_RUNNER" "DEPS;DISPLAY_TESTS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
  set(_kinds "")
  foreach(src ${_tests})
    get_filename_component(stem ${src} NAME_WE)
    set(kind "")
    if(stem MATCHES "Threading")
      set(kind "${kind}_threading")
    endif()
    if(A_DISPLAY_RUNNER AND stem IN_LIST A_DISPLAY_TESTS)
      if(NOT TIRNEL_DISPLAY_TESTS)
        continue()
      endif()
      set(kind "${kind}_display")
    endif()
    # Files that watch the heap replace the allocation functions: a program of their own.
    file(STRINGS ${src} _heap REGEX "include .*HeapWatch\\.h")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    if(_heap)
      set(kind "${kind}_heap")
    endif()
    set(target ${prefix}${kind})
    list(APPEND _sources${kind} ${src})
    list(APPEND _kinds "${kind}.")
    set(${prefix}_TARGET_OF_${stem} ${target} PARENT_SCOPE)
  endforeach()
  list(REMOVE_DUPLICATES _kinds)
  foreach(k ${_kinds})
    string(REGEX REPLACE "\\.$" "" kind "${k}")
    set(target ${prefix}${kind})
    add_executable(${target} ${_sources${kind}})
    tirnel_test_compile_settings(${target})
    if(TARGET tirnel_test_headers AND NOT A_OWN_HEADERS)
      target_precompile_headers(${target} REUSE_FROM tirnel_test_headers)
    endif()
    if(kind MATCHES "_heap")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/HeapWatchOperators.cpp)
      tirnel_heap_watch_runtime(${target})
      tirnel_heap_watch_malloc(${target})
    endif()
    target_link_libraries(${target} PRIVATE tirnel_testsupport ${A_DEPS} GTest::gtest GTest::gmock)
    if(kind MATCHES "_display")
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${A_DISPLAY_RUNNER})
    endif()
    # One label each: a list would be split into property names by gtest_discover_tests. The
    # sanitizer stage runs the window tests by label (-L display) one process each, and the rest
    # of the programs whole; the ThreadSanitizer stage selects -L threading (both threading kinds).
    set(_labels unit)
    if(kind MATCHES "_threading")
      set(_labels threading)
      set_property(GLOBAL APPEND PROPERTY TIRNEL_THREADING_TESTS ${target})
    endif()
    if(kind MATCHES "_threading_display")
      set(_labels threading_display)
    elseif(kind MATCHES "_display")
      set(_labels display)
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT 600 LABELS "${_labels}")
  endforeach()
endfunction()

# tirnel_folder_benchmarks([DEPS ...]): one Google Benchmark executable per *Benchmark.cpp in the folder.
function(tirnel_folder_benchmarks)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Benchmark.cpp)
  foreach(src ${_benches})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE ${A_DEPS} benchmark::benchmark)
  endforeach()
endfunction()
