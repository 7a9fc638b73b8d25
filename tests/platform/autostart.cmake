nk_add_test(NAME tst_autostart SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_autostart.cpp LIBS nk_platform LABELS platform)
