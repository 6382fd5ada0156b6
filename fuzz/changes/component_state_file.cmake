kv_fuzzer(fuzz_component_state_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/component_state_file_fuzz.cpp LIBS kv_changes)
