# Debian's MinGW-w64 cross compiler for 64-bit Windows, with posix threads
# (std::thread and std::mutex need them; the win32 flavour lacks both).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Tests of the cross-built programs run under Wine.
find_program(NK_WINE NAMES wine wine64)
if(NK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NK_WINE})
endif()
