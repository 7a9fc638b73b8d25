nk_add_test(NAME tst_unit2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_unit2.cpp LIBS nk_uifakes nk_platform LABELS ui)
# The starter settings file that the build and the install put beside the program.
target_compile_definitions(tst_unit2 PRIVATE NK_STARTER_INI="${PROJECT_SOURCE_DIR}/resources/fass.ini")
