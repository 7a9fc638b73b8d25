# Where the six links lead, and the About window.
nk_add_test(NAME tst_weblinks SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_weblinks.cpp LIBS nk_uifakes LABELS ui)
