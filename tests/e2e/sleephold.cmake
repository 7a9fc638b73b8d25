# The real program holds logind's idle lock while it counts down.
add_test(NAME e2e_sleephold
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_sleephold.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_sleephold PROPERTIES LABELS e2e TIMEOUT 300)
