# The sound and HTTP modules that the program opens at their first use.
nk_add_test(NAME tst_modules SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_modules.cpp LIBS nk_platform LABELS platform)
target_compile_definitions(tst_modules PRIVATE NK_MODULE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tst_modules noktavel-sound noktavel-http)
