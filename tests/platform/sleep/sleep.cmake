# The automatic sleep held off through PowerManagement, gnome-session or the
# portal, and logind, against python3-dbusmock (logind, and the local
# templates in tests/support/dbus) on private buses the test starts itself.
nk_add_test(NAME tst_sleepinhibit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sleepinhibit.cpp
    LIBS nk_platform nk_dbustestsupport LABELS platform)
target_compile_definitions(tst_sleepinhibit PRIVATE NK_DBUS_TEMPLATES="${PROJECT_SOURCE_DIR}/tests/support/dbus")
set_tests_properties(tst_sleepinhibit PROPERTIES TIMEOUT 300)

# The hold in a sandbox through the real portal, its gtk and kde backends and
# the desktop's own service behind them, which tests/support/realdesktop.py
# runs on private buses. Real daemons: a generous limit for a busy machine.
nk_add_test(NAME tst_sleepinhibit_real SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sleepinhibit_real.cpp
    LIBS nk_platform Qt6::DBus LABELS platform e2e)
target_compile_definitions(tst_sleepinhibit_real PRIVATE
    NK_REALDESKTOP="${PROJECT_SOURCE_DIR}/tests/support/realdesktop.py")
set_tests_properties(tst_sleepinhibit_real PROPERTIES TIMEOUT 900)

# The session side of the hold as a state and its transitions, without a bus.
nk_add_test(NAME tst_sleepinhibit_session SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sleepinhibit_session.cpp
    LIBS nk_platform LABELS platform)
