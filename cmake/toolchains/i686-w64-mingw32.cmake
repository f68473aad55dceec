# Cross build for 32-bit Windows with the MinGW-w64 compilers (Debian: g++-mingw-w64-i686).
# The DLLs and test programs link the compiler's runtime statically, so that they need
# only what every Windows has (KERNEL32, USER32, msvcrt) besides the host's own DLLs.
# Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KXW_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KXW_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KXW_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${KXW_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${KXW_MINGW_TRIPLE}-objdump)

# SSE arithmetic instead of the x87 stack: single-precision results equal the 64-bit build's.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${KXW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KXW_WINE wine)
if(KXW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KXW_WINE})
endif()
