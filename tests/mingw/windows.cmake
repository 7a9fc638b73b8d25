# The Windows resources must keep compiling with Debian's MinGW windres.
find_program(NK_WINDRES x86_64-w64-mingw32-windres)
if(NK_WINDRES)
    add_test(NAME windows_resources
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_resources.py
                ${NK_WINDRES} ${PROJECT_SOURCE_DIR}/resources/windows/noktavel.rc)
    set_tests_properties(windows_resources PROPERTIES LABELS windows)
endif()
# The Windows build fetches Qt's source from the archive of the machine's own
# apt entry for bookworm main: fixture sources of both forms, read by apt.
find_program(NK_APT_CONFIG apt-config)
if(NK_APT_CONFIG)
    add_test(NAME windows_apt_source
        COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_apt_source.sh ${PROJECT_SOURCE_DIR})
    set_tests_properties(windows_apt_source PROPERTIES LABELS windows)
endif()
