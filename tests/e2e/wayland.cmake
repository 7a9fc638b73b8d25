# Wayland sessions: the real program under a headless Weston, with and without
# XWayland, and beside Xvfb where the window's place can be checked.
add_test(NAME e2e_wayland
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_wayland.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_wayland PROPERTIES LABELS e2e TIMEOUT 300)
