# Helpers shared by every folder's CMakeLists.
set(TIRNEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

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
endfunction()

# tirnel_folder_tests(<prefix> [DEPS ...]): one GoogleTest executable per *Tests.cpp in the calling
# folder, named <prefix>_<file stem>. Files named *ThreadingTests.cpp also carry the label
# "threading", which the ThreadSanitizer run selects. Programs named in DISPLAY_TESTS (file stems)
# run, listing included, through the DISPLAY_RUNNER command (a display for programs that open windows).
function(tirnel_folder_tests prefix)
  cmake_parse_arguments(A "" "DISPLAY_RUNNER" "DEPS;DISPLAY_TESTS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
  foreach(src ${_tests})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${prefix}_${stem})
    add_executable(${target} ${src})
    target_compile_options(${target} PRIVATE ${TIRNEL_WARNINGS})
    target_link_libraries(${target} PRIVATE tirnel_testsupport ${A_DEPS} GTest::gtest GTest::gmock)
    if(A_DISPLAY_RUNNER AND stem IN_LIST A_DISPLAY_TESTS)
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${A_DISPLAY_RUNNER})
    endif()
    # One label each: a list would be split into property names by gtest_discover_tests.
    set(_labels unit)
    if(stem MATCHES "Threading")
      set(_labels threading)
      set_property(GLOBAL APPEND PROPERTY TIRNEL_THREADING_TESTS ${target})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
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
