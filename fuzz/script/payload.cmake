kv_fuzzer(fuzz_payload SOURCES ${CMAKE_CURRENT_LIST_DIR}/payload_fuzz.cpp LIBS kv_script)
kv_fuzzer(fuzz_compile SOURCES ${CMAKE_CURRENT_LIST_DIR}/compile_fuzz.cpp LIBS kv_script)
