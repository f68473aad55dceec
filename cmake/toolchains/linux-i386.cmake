# 32-bit x86 Linux with the host's gcc (multilib): the library as the host loads it.
# Arithmetic in SSE2 registers, so that single- and double-precision results are rounded
# exactly as in the 64-bit build (the x87 unit would keep excess precision), and 64-bit
# file positions, so that files over 2 GB open.
# Needs: g++-multilib, libsqlite3-dev:i386, libgtest-dev:i386, libgmock-dev:i386.
set(KXW_I386_FLAGS "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${KXW_I386_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KXW_I386_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# Libraries and packages of the i386 architecture (Debian's multiarch folders).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PREFIX_PATH_INIT /usr/lib/i386-linux-gnu)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)
