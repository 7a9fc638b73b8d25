# Fakes for the windows' tests, shared: link nk_uifakes for a Platform of
# recording stand-ins and the four windows created as start-up creates them.
add_library(nk_uifakes STATIC ${CMAKE_CURRENT_LIST_DIR}/../support/ui_fakes.h
                              ${CMAKE_CURRENT_LIST_DIR}/../support/ui_fakes.cpp)
target_link_libraries(nk_uifakes PUBLIC nk_testsupport nk_ui)

nk_add_test(NAME tst_unit1 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_unit1.cpp LIBS nk_uifakes LABELS ui)

# The four windows at scale 1 and 2: every caption has the room it needs, and
# the banners draw from pictures as large as their boxes, with no extra threads.
nk_add_test(NAME tst_scaling SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_scaling.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../support/childtest.h ${CMAKE_CURRENT_LIST_DIR}/../support/childtest.cpp
    LIBS nk_uifakes LABELS ui)
