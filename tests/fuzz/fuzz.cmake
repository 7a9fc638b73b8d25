# The settings-file reader under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang whatever compiler builds the
# rest, against the system Qt Core. The suite runs it for a bounded time from
# the seed corpus; a crash, a leak, a broken promise or a hang fails the test.
find_program(NK_FUZZ_CXX NAMES clang++ clang++-14)
if(NOT NK_FUZZ_CXX)
    message(STATUS "clang++ not found: the settings-file fuzz test is not built")
    return()
endif()

set(NK_FUZZ_SOURCES
    ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_profile.cpp
    ${PROJECT_SOURCE_DIR}/settings/profile.cpp
    ${PROJECT_SOURCE_DIR}/base/cp1251.cpp
    ${PROJECT_SOURCE_DIR}/base/filecopy.cpp
    ${PROJECT_SOURCE_DIR}/base/filecopy_linux.cpp)
set(NK_FUZZ_BIN ${CMAKE_CURRENT_BINARY_DIR}/fuzz_profile)
add_custom_command(
    OUTPUT ${NK_FUZZ_BIN}
    COMMAND ${NK_FUZZ_CXX} -std=c++20 -g -O1 -fPIC -Wall -Wextra
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
            -DQT_NO_CAST_FROM_ASCII -DQT_NO_KEYWORDS
            -I${PROJECT_SOURCE_DIR}
            "-I$<JOIN:$<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
            ${NK_FUZZ_SOURCES} $<TARGET_FILE:Qt6::Core> -o ${NK_FUZZ_BIN}
    DEPENDS ${NK_FUZZ_SOURCES} ${PROJECT_SOURCE_DIR}/settings/profile.h ${PROJECT_SOURCE_DIR}/base/apperror.h
            ${PROJECT_SOURCE_DIR}/base/cp1251.h ${PROJECT_SOURCE_DIR}/base/filecopy.h ${PROJECT_SOURCE_DIR}/base/filecopy_p.h
    COMMENT "Building the settings-file fuzzer with clang"
    COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(nk_fuzz_profile ALL DEPENDS ${NK_FUZZ_BIN})

# New inputs go to a scratch folder; the seed corpus in the sources is only read.
set(NK_FUZZ_WORK ${CMAKE_CURRENT_BINARY_DIR}/fuzz_profile_corpus)
file(MAKE_DIRECTORY ${NK_FUZZ_WORK})
add_test(NAME fuzz_profile
    COMMAND ${NK_FUZZ_BIN} -runs=20000 -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=4096
            ${NK_FUZZ_WORK} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus)
set_tests_properties(fuzz_profile PROPERTIES LABELS "fuzz;settings" TIMEOUT 180)
