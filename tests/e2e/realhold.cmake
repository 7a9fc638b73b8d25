# The real program holds off the automatic sleep through the real services of
# the desktops (gnome-session, xfce4-power-manager, powerdevil, the portal with
# its gtk and kde backends) on private buses. Each row starts real daemons:
# a generous limit for a busy machine.
add_test(NAME e2e_realhold
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_realhold.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_realhold PROPERTIES LABELS e2e TIMEOUT 1200)
