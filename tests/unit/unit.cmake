nk_add_test(NAME tst_countdown SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_countdown.cpp LIBS nk_engine LABELS unit)
nk_add_test(NAME tst_strtoint SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_strtoint.cpp LIBS nk_engine LABELS unit)
nk_add_test(NAME tst_timefmt SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timefmt.cpp LIBS nk_platform_core LABELS unit)
# When the automatic sleep is held off, over a recording stand-in for the platform.
nk_add_test(NAME tst_sleepguard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sleepguard.cpp LIBS nk_engine LABELS unit)
