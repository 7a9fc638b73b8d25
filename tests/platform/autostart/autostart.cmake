if(WIN32)
    # Start at login through the current user's Run key, in the tests' Wine prefix.
    nk_add_test(NAME tst_runkey SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_runkey.cpp LIBS nk_platform LABELS platform)
else()
    nk_add_test(NAME tst_autostart SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_autostart.cpp LIBS nk_platform LABELS platform)
endif()
