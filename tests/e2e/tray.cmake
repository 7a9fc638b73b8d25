# Minimise to a real tray host and back, and the window that stays reachable
# without one: the real program under Xvfb with openbox and trayer.
add_test(NAME e2e_tray
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_tray.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_tray PROPERTIES LABELS e2e TIMEOUT 300)
