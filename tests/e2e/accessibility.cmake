# The program as a screen reader finds it: the real binary under Xvfb with an
# accessibility bus, read over AT-SPI with pyatspi.
add_test(NAME e2e_accessibility
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_accessibility.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_accessibility PROPERTIES LABELS e2e TIMEOUT 300)
