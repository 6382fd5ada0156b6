# Shared compile settings and helpers for every Korvane target.

# "Check" is the configuration the test presets build: unoptimised, because the sanitizers'
# instrumentation under -O2 made a test build five to ten times slower to compile than the
# tests take to run. Sources named by kv_bulk stay optimised in it (see there).
set(CMAKE_C_FLAGS_CHECK "-O0 -g" CACHE STRING "C flags of the Check configuration")
set(CMAKE_CXX_FLAGS_CHECK "-O0 -g" CACHE STRING "C++ flags of the Check configuration")

add_library(kv_options INTERFACE)
# Aggregates are often initialised in part on purpose: the members left out take their defaults.
target_compile_options(kv_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# The presets the tests build turn warnings into errors; the optimised presets do not, since
# the optimiser's flow warnings change with the compiler's version.
option(KV_WERROR "Treat warnings in Korvane's own code as errors" OFF)
if(KV_WERROR)
  # GCC 12's flow warnings fire inside the standard library's inlined copies (false positives
  # that move with the optimisation level): they stay warnings, everything else is an error.
  target_compile_options(kv_options INTERFACE -Werror -Wno-error=array-bounds -Wno-error=restrict
                         -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow -Wno-error=stringop-overread)
endif()
if(WIN32)
  target_compile_definitions(kv_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Shipped images: every function and object in its own section, so that the linker drops
  # what nothing references (most of a static library's objects are only partly used).
  target_compile_options(kv_options INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(kv_options INTERFACE -static -Wl,--gc-sections)
  # Shipped images favour size: optimised Windows builds compile for size, except the sources
  # kv_speed names (measured hot paths), which keep the configuration's own level.
  target_compile_options(kv_options INTERFACE $<$<CONFIG:Release,RelWithDebInfo>:-Os>)
endif()
if(KV_FUZZ)
  target_compile_options(kv_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(KV_SANITIZE)
  target_compile_options(kv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kv_options INTERFACE -fsanitize=address,undefined)
endif()

# kv_library(name SOURCES... [LIBS ...]): a static library of one subsystem.
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kv_options ${ARG_LIBS})
endfunction()

# kv_speed(SOURCES...): sources whose speed is measured (the LZMA coders, the interpreter) keep
# the optimisation level of the configuration where images are otherwise compiled for size.
function(kv_speed)
  if(WIN32)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Release>:-O3> $<$<CONFIG:RelWithDebInfo>:-O2>)
  endif()
endfunction()

# kv_bulk(SOURCES...): sources that move bulk data (the LZMA coders and what feeds them). The
# tests push megabytes through them under the sanitizers, so they are optimised in the Check
# configuration too.
function(kv_bulk)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Check>:-O2>)
endfunction()

# kv_test(name SOURCES... [LIBS ...] [WINDOWS_ONLY]): one GoogleTest executable,
# registered as one CTest test (under Wine each test start costs a process).
function(kv_test name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE kv_options ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# kv_fuzzer(name SOURCE [LIBS ...]): a libFuzzer target (native clang builds only).
function(kv_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kv_options ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
