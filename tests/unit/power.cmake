nk_add_test(NAME tst_rebootsystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_rebootsystem.cpp LIBS nk_engine LABELS unit)
