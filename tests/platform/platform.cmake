# The window-system choice needs Qt Core only, so it builds from its source
# here, also in the core-only and sanitizer builds.
nk_add_test(NAME tst_windowsystem
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowsystem.cpp ${PROJECT_SOURCE_DIR}/platform/windowsystem.cpp
    LIBS Qt6::Core LABELS unit)
if(WIN32 OR NOT NOKTAVEL_BUILD_APP)
    return()
endif()

# The sound and HTTP modules that the program opens at their first use.
nk_add_test(NAME tst_modules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_modules.cpp ${CMAKE_CURRENT_LIST_DIR}/sound/soundcontract.h
    LIBS nk_platform LABELS platform)
target_compile_definitions(tst_modules PRIVATE NK_MODULE_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tst_modules noktavel-sound noktavel-http)
