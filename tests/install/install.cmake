# The per-user install, into a scratch prefix.
add_test(NAME install_layout COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_install.py ${CMAKE_BINARY_DIR})
set_tests_properties(install_layout PROPERTIES LABELS install)
