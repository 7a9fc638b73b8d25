nk_add_test(NAME tst_strtoint SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_strtoint.cpp LIBS nk_base LABELS unit)
# Also checks the error box's text and title (platform/messages/).
nk_add_test(NAME tst_timefmt SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timefmt.cpp LIBS nk_platform_core LABELS unit)
