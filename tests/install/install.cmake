# The per-user install, into a scratch prefix.
add_test(NAME install_layout COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_install.py ${CMAKE_BINARY_DIR})
set_tests_properties(install_layout PROPERTIES LABELS install)

# How scripts/deps.sh installs as root, through sudo, or through su where sudo
# is missing or refused, with stand-ins for apt-get, sudo and su.
add_test(NAME install_deps_without_sudo COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_deps.py)
set_tests_properties(install_deps_without_sudo PROPERTIES LABELS install)
