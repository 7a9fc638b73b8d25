# Static analysis over our own sources; any finding fails the suite.
find_program(NK_CPPCHECK cppcheck)
if(NK_CPPCHECK)
    add_test(NAME cppcheck
        COMMAND ${NK_CPPCHECK} --quiet --error-exitcode=1 --std=c++20 --language=c++
                --enable=warning,performance,portability
                --inline-suppr --suppress=missingIncludeSystem
                -I ${PROJECT_SOURCE_DIR}
                ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/settings
                ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/ui)
    set_tests_properties(cppcheck PROPERTIES LABELS lint)
endif()
