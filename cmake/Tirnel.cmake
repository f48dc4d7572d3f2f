# Helpers shared by every folder's CMakeLists.
set(TIRNEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# tirnel_add_library(<target> SOURCES ... [DEPS ...])
function(tirnel_add_library target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${TIRNEL_WARNINGS})
  target_link_libraries(${target} PUBLIC tirnel_juce ${A_DEPS})
endfunction()

# tirnel_add_test(<target> SOURCES ... [DEPS ...]): a GoogleTest executable registered with CTest.
function(tirnel_add_test target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${TIRNEL_WARNINGS})
  target_link_libraries(${target} PRIVATE tirnel_testsupport ${A_DEPS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# tirnel_add_benchmark(<target> SOURCES ... [DEPS ...])
function(tirnel_add_benchmark target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
