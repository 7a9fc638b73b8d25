# Flags shared by every target of the project, in one place.

# The static libraries also go into the two shared modules.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(noktavel_flags INTERFACE)
target_compile_features(noktavel_flags INTERFACE cxx_std_20)
target_compile_definitions(noktavel_flags INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_FOREACH
    QT_NO_KEYWORDS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(noktavel_flags INTERFACE -Wall -Wextra -Wpedantic)
endif()

# The Windows program is one static executable, Qt inside: built for size, in
# sections of their own that the link drops when nothing reaches them (static
# Qt is built the same way and asks the link for it too).
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(noktavel_flags INTERFACE $<$<CONFIG:Release>:-Os> -ffunction-sections -fdata-sections)
    target_link_options(noktavel_flags INTERFACE -Wl,--gc-sections)
endif()

option(NOKTAVEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(NOKTAVEL_SANITIZE)
    target_compile_options(noktavel_flags INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(noktavel_flags INTERFACE -fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
