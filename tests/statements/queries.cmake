kv_test(query_statement_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/query_statements_test.cpp LIBS kv_statements)
