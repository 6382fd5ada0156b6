kv_fuzzer(fuzz_journal SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_fuzz.cpp LIBS kv_native)
