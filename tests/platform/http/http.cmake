# The update check against a tiny HTTP server on 127.0.0.1 that the test starts:
# the libcurl client on Linux, the Winsock client on Windows (under Wine).
if(WIN32)
    nk_add_test(NAME tst_http
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_http.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tinyhttpserver.cpp ${CMAKE_CURRENT_LIST_DIR}/tinyhttpserver.h
        LIBS nk_uifakes nk_platform
        LABELS platform)
    # About 15 s under Wine, most of it the case that waits out the total
    # timeout. Wine 8 now and then leaves the server thread's blocking send of
    # the 2 MiB reply waiting after the client has hung up, and the test never
    # ends: a minute says so sooner than three.
    set_tests_properties(tst_http PROPERTIES TIMEOUT 60)
elseif(UNIX)
    nk_add_test(NAME tst_http
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_http.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tinyhttpserver.cpp ${CMAKE_CURRENT_LIST_DIR}/tinyhttpserver.h
        LIBS nk_uifakes noktavel-http
        LABELS platform)
    # One case waits out the 15 s total timeout on purpose.
    set_tests_properties(tst_http PROPERTIES TIMEOUT 180)
endif()
