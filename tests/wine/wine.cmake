# The real noktavel.exe under Wine in Xvfb, told as stories: power requests
# seen in Wine's relay trace and by our own end-session window, the sleep
# command line, the settings file written at exit, the autostart value, the
# update check's request bytes and the XEmbed tray. Only in the Windows build
# on a Unix host with Wine and Xvfb.
if(NOT WIN32 OR NOT CMAKE_HOST_UNIX)
    return()
endif()
find_program(NK_WINEBOOT wineboot)
find_program(NK_XVFB Xvfb)
if(NOT NK_WINEBOOT OR NOT NK_XVFB)
    message(STATUS "Wine stories: off (wineboot or Xvfb missing)")
    return()
endif()

# Small Win32 programs of the tests' own, plain C without Qt.
enable_language(C)
foreach(helper endsession_window command_recorder)
    add_executable(nk_wine_${helper} WIN32 ${CMAKE_CURRENT_LIST_DIR}/${helper}.c)
    set_target_properties(nk_wine_${helper} PROPERTIES OUTPUT_NAME ${helper})
    target_compile_options(nk_wine_${helper} PRIVATE -municode -Wall -Wextra -Wpedantic)
    target_link_options(nk_wine_${helper} PRIVATE -municode -static)
endforeach()

# One template prefix per run (wineboot takes about 20 s); each story copies it.
set(NK_WINE_TEMPLATE ${CMAKE_CURRENT_BINARY_DIR}/wine-template)
add_test(NAME wine_prefix_template
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/winharness.py --make-template ${NK_WINE_TEMPLATE})
set_tests_properties(wine_prefix_template PROPERTIES FIXTURES_SETUP wine_story_prefix LABELS wine TIMEOUT 600)
add_test(NAME wine_prefix_template_cleanup
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${NK_WINE_TEMPLATE} ${NK_WINE_TEMPLATE}.home ${NK_WINE_TEMPLATE}.log)
set_tests_properties(wine_prefix_template_cleanup PROPERTIES FIXTURES_CLEANUP wine_story_prefix LABELS wine)

# The update check needs the test build's maker host on 127.0.0.1, whose port
# only one test may hold.
string(REGEX MATCH "^127\\.0\\.0\\.1:([0-9]+)$" _nk_wine_maker "${NOKTAVEL_MAKER_HOST}")
foreach(story power settings update tray errorbox)
    add_test(NAME wine_${story}
        COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/test_${story}.py
                $<TARGET_FILE:noktavel> $<TARGET_FILE:nk_wine_endsession_window>
                $<TARGET_FILE:nk_wine_command_recorder> ${NK_WINE_TEMPLATE})
    set_tests_properties(wine_${story} PROPERTIES
        FIXTURES_REQUIRED wine_story_prefix LABELS "wine;e2e" TIMEOUT 900
        ENVIRONMENT "NK_MAKER_PORT=${CMAKE_MATCH_1}")
endforeach()
set_tests_properties(wine_update PROPERTIES RESOURCE_LOCK maker_host)
