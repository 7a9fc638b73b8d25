# The real program under Xvfb with a mock logind on a private system bus, and
# the desktops' mock session managers on a private session bus. Each test
# starts its own display and buses, so they may run in parallel.
add_test(NAME e2e_power
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_power.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_power PROPERTIES LABELS e2e TIMEOUT 600)
