kv_test(interpreter_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/interpreter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_scan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp
  LIBS kv_statements kv_script)
