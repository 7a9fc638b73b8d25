# The reminder's player over the media control interface, under Wine.
nk_add_test(NAME tst_mci_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mci_sound.cpp LIBS nk_platform LABELS platform)
