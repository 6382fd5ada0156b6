if(WIN32)
  kv_test(windows_statement_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/windows_strings_test.cpp ${PROJECT_SOURCE_DIR}/src/engine/win32/system_facts.cpp
    LIBS kv_statements kv_script kv_base ole32 shell32 dwmapi uxtheme advapi32
    WINDOWS_ONLY)
  enable_language(RC)
  add_executable(kv_argv_child ${CMAKE_CURRENT_LIST_DIR}/win32/argv_child.cpp ${CMAKE_CURRENT_LIST_DIR}/win32/argv_child.rc)
  target_link_libraries(kv_argv_child PRIVATE kv_options shell32)
  kv_test(windows_immediate_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/windows_immediate_test.cpp
    LIBS kv_statements kv_script kv_base advapi32 shell32
    WINDOWS_ONLY)
  add_dependencies(windows_immediate_tests kv_argv_child)
endif()
