if(WIN32)
    # The reminder's player over the media control interface, under Wine.
    nk_add_test(NAME tst_mci_sound
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mci_sound.cpp ${CMAKE_CURRENT_LIST_DIR}/soundcontract.h
        LIBS nk_platform LABELS platform)
else()
    # The reminder's real player over QtMultimedia; passes without a sound card.
    nk_add_test(NAME tst_sound
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sound.cpp ${CMAKE_CURRENT_LIST_DIR}/soundcontract.h
        LIBS noktavel-sound LABELS platform)
    target_compile_definitions(tst_sound PRIVATE NK_SIGNAL_FILE="${PROJECT_SOURCE_DIR}/resources/ba.mp3")
endif()
