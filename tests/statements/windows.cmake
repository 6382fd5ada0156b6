if(WIN32)
  kv_test(windows_statement_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32/windows_strings_test.cpp ${PROJECT_SOURCE_DIR}/src/engine/win32/system_facts.cpp
    LIBS kv_statements kv_script kv_base ole32 shell32 dwmapi uxtheme advapi32
    WINDOWS_ONLY)
endif()
