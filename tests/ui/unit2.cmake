nk_add_test(NAME tst_unit2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_unit2.cpp LIBS nk_uifakes nk_platform LABELS ui)
