kv_test(catalogue_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cpp LIBS kv_script)
