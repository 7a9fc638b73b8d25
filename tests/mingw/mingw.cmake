# The Windows sources, compiled (syntax only) with the MinGW-w64 cross compiler.
# Qt's include folders come from the targets the program links.
set(NK_MINGW_QT_INCLUDES "")
foreach(qt_target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Multimedia)
    list(APPEND NK_MINGW_QT_INCLUDES "$<TARGET_PROPERTY:${qt_target},INTERFACE_INCLUDE_DIRECTORIES>")
endforeach()
add_test(NAME mingw_win32_sources
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_win32.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
            "${NK_MINGW_QT_INCLUDES}")
set_tests_properties(mingw_win32_sources PROPERTIES LABELS mingw SKIP_RETURN_CODE 77)
