# The reminder window over the real main window, with a player fake.
nk_add_test(NAME tst_unit3 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_unit3.cpp LIBS nk_uifakes LABELS ui)
