# Static analysis over our own sources; any finding fails the suite.
find_program(NK_CPPCHECK cppcheck)
if(NK_CPPCHECK)
    add_test(NAME cppcheck
        COMMAND ${NK_CPPCHECK} --quiet --error-exitcode=1 --std=c++20 --language=c++
                --enable=warning,performance,portability
                --inline-suppr --suppress=missingIncludeSystem
                -I ${PROJECT_SOURCE_DIR}
                ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/base ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/settings
                ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/ui)
    set_tests_properties(cppcheck PROPERTIES LABELS lint)
endif()

# The floors: no include runs up a floor, and the windows include no adapter.
add_test(NAME lint_floors COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/floors.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(lint_floors PROPERTIES LABELS lint)

# Every relative link and #anchor in README.md and docs/*.md leads somewhere.
add_test(NAME lint_doc_links COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/links.py ${PROJECT_SOURCE_DIR})
set_tests_properties(lint_doc_links PROPERTIES LABELS lint)

# The C++ sources keep the project's .clang-format (Debian's clang-format 14).
find_program(NK_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(NK_CLANG_FORMAT)
    add_test(NAME lint_format COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/format.sh ${PROJECT_SOURCE_DIR} ${NK_CLANG_FORMAT})
    set_tests_properties(lint_format PROPERTIES LABELS lint)
endif()
