kv_test(system_statement_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_statements_test.cpp LIBS kv_statements)
