kv_test(expression_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/expression_test.cpp ${CMAKE_CURRENT_LIST_DIR}/condition_test.cpp
  LIBS kv_script)
