# The Windows power requests over a recording table of Win32 functions: plain
# C++, so also in the core-only and sanitizer builds.
nk_add_test(NAME tst_rebootsystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_rebootsystem.cpp
    LIBS nk_platform_core LABELS unit)
if(WIN32 OR NOT NOKTAVEL_BUILD_APP)
    return()
endif()

# The route a shut-down takes, as pure decisions, and how answers are read.
nk_add_test(NAME tst_power_route SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_power_route.cpp
    LIBS nk_platform Qt6::DBus LABELS platform)

# Power requests through each desktop's session manager, against python3-dbusmock
# (logind, and the local templates in tests/support/dbus) on a private session
# bus and a private system bus that the test starts itself.
nk_add_test(NAME tst_power_desktop SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_power_desktop.cpp
    LIBS nk_platform nk_dbustestsupport LABELS platform)
target_compile_definitions(tst_power_desktop PRIVATE NK_DBUS_TEMPLATES="${PROJECT_SOURCE_DIR}/tests/support/dbus")
set_tests_properties(tst_power_desktop PROPERTIES TIMEOUT 600)
