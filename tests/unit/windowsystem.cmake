# The window-system choice needs Qt Core only, so it builds from its source
# here, also in the core-only and sanitizer builds.
nk_add_test(NAME tst_windowsystem
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_windowsystem.cpp ${PROJECT_SOURCE_DIR}/platform/windowsystem.cpp
    LIBS Qt6::Core LABELS unit)
