# "Принять \ Перезапуск" in the real program: the first instance saves and
# ends, a second one of the same executable starts.
add_test(NAME e2e_restart
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_restart.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_restart PROPERTIES LABELS e2e TIMEOUT 300)
