kv_fuzzer(fuzz_expression SOURCES ${CMAKE_CURRENT_LIST_DIR}/expression_fuzz.cpp LIBS kv_script)
