kv_test(script_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/payload_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/variables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compiler_test.cpp
  LIBS kv_script)
