kv_test(string_statement_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/strings_test.cpp LIBS kv_statements)
