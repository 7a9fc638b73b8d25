# The user's stories against the real program. The update check needs the
# test build's maker host on 127.0.0.1, whose port only one test may hold.
string(REGEX MATCH "^127\\.0\\.0\\.1:([0-9]+)$" _nk_local_maker "${NOKTAVEL_MAKER_HOST}")
add_test(NAME e2e_acceptance
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_acceptance.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_acceptance PROPERTIES LABELS e2e TIMEOUT 600 RESOURCE_LOCK maker_host
    ENVIRONMENT "NK_MAKER_PORT=${CMAKE_MATCH_1}")
