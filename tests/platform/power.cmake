# LogindPower against python3-dbusmock's logind on a private system bus that the
# test starts itself.
nk_add_test(NAME tst_power_logind SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_power_logind.cpp
    LIBS nk_platform Qt6::DBus LABELS platform)
