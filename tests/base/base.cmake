nk_add_test(NAME tst_strtoint SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_strtoint.cpp LIBS nk_base LABELS unit)
nk_add_test(NAME tst_timefmt SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timefmt.cpp LIBS nk_base LABELS unit)
nk_add_test(NAME tst_timer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timer.cpp LIBS nk_base LABELS unit)
