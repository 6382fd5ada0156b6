kv_test(file_statement_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_statements_test.cpp LIBS kv_statements)
