# The windows tell the countdown's starts and stops to the sleep guard.
nk_add_test(NAME tst_sleephold SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sleephold.cpp LIBS nk_uifakes LABELS ui)
