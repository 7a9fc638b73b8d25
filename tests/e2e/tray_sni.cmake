# The D-Bus tray (StatusNotifierItem): the real program under Xvfb with a mock
# StatusNotifierWatcher on its private session bus; one activation restores.
add_test(NAME e2e_tray_sni
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_tray_sni.py $<TARGET_FILE:noktavel>)
set_tests_properties(e2e_tray_sni PROPERTIES LABELS e2e TIMEOUT 300)
