# The settings window is owned by the main window (no taskbar button of its
# own), also while the main window is in the tray: the real program under Xvfb
# with openbox and trayer.
add_test(NAME e2e_owner
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_owner.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_owner PROPERTIES LABELS e2e TIMEOUT 300)
