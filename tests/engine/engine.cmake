nk_add_test(NAME tst_countdown SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_countdown.cpp LIBS nk_engine LABELS unit)
# When the automatic sleep is held off, over a recording stand-in for the platform.
nk_add_test(NAME tst_sleepguard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sleepguard.cpp LIBS nk_engine LABELS unit)
