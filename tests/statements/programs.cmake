kv_test(program_statement_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_statements_test.cpp LIBS kv_statements)
