kv_test(worker_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_test.cpp LIBS kv_script)
