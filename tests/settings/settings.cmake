# The settings file: the profile reader/writer, TIniFile and the load and save.
set(NK_SETTINGS_DATA "${CMAKE_CURRENT_LIST_DIR}/../data/settings")
foreach(t tst_profile tst_inifile tst_persistence)
    nk_add_test(NAME ${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS nk_settings LABELS unit settings)
    target_compile_definitions(${t} PRIVATE NK_SETTINGS_DATA="${NK_SETTINGS_DATA}")
endforeach()
# Writes into a program folder the user may not write, run as such a user
# (a POSIX user without rights: Linux only).
if(NOT WIN32)
    # What the three tests below share: the child process of the test's own
    # binary, and whole-file reads and writes.
    add_library(nk_childtest STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/childtest.h
        ${CMAKE_CURRENT_LIST_DIR}/../support/childtest.cpp)
    target_link_libraries(nk_childtest PUBLIC nk_testsupport)
    nk_add_test(NAME tst_readonlyfolder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_readonlyfolder.cpp
        LIBS nk_settings nk_childtest LABELS unit settings)
    # The settings save and the signal copy on a full tmpfs of the test's own
    # (a Linux mount namespace).
    nk_add_test(NAME tst_fulldisk SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fulldisk.cpp
        LIBS nk_settings nk_childtest LABELS unit settings)
    # A save or a signal copy over another user's file keeps that user's
    # owner, group and mode (run as root: POSIX owners).
    nk_add_test(NAME tst_fileowner SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fileowner.cpp
        LIBS nk_settings nk_childtest LABELS unit settings)
    # A save or a signal copy as root keeps the file's ACL and other extended
    # attributes (run as root, with setfacl and getfacl).
    nk_add_test(NAME tst_fileacl SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fileacl.cpp
        LIBS nk_settings nk_childtest LABELS unit settings)
    # Two instances saving at once, side by side as child processes.
    nk_add_test(NAME tst_twowriters SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_twowriters.cpp
        LIBS nk_settings nk_childtest LABELS unit settings)
endif()
