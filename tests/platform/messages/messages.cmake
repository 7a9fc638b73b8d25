# The error box's text and title: Qt Core only, so also in the core-only and
# sanitizer builds.
nk_add_test(NAME tst_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_messages.cpp LIBS nk_platform_core LABELS unit)
