# KXW_HOST_ABI=msvc: kxwxfrt3.dll for a host built with Microsoft's compiler. The host
# calls (src/hostcalls) are compiled by clang for the Microsoft C++ ABI (its names,
# vtables, thiscall members and class layouts) against the host's headers, without
# exceptions or type information, and linked by the MinGW linker into the DLL with the
# rest of the library, which MinGW builds as always. The objects the host may free are
# allocated from the heap of the host's C runtime DLL.
#
# Without import libraries of a real host (KXW_HOST_IMPORT_LIBS empty) a stand-in host is
# built the same way (host/msvc): kxwkw.dll, kxwflat.dll keeping the clients in memory,
# and a driver program, with which the tests run kxwxfrt3.dll under Wine.
#
# Needs clang 14 with lld (Debian: clang-14, lld-14) beside the MinGW toolchain, whose
# C++ and C headers serve the Microsoft target too.
if(NOT WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "KXW_HOST_ABI=msvc builds kxwxfrt3.dll with MinGW: configure with the MinGW toolchain")
endif()
find_program(KXW_MSVC_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(KXW_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(KXW_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)

set(KXW_HOST_INCLUDE_DIR "${PROJECT_SOURCE_DIR}/host/include" CACHE PATH
  "Folder of the host's headers (kxwflat/kxwflat.h, kxwkw/SysFileIn.h) the host calls are compiled against")
set(KXW_HOST_IMPORT_LIBS "" CACHE STRING
  "Import libraries of the host's kxwflat.dll and kxwkw.dll; empty: those of the stand-in host built here")
set(KXW_HOST_CRT_DLL "ucrtbase.dll" CACHE STRING
  "The C runtime DLL whose malloc and free are the host's new and delete (ucrtbase.dll for current Microsoft toolsets, msvcrt.dll for hosts built against it)")

# MinGW's libstdc++ and C headers for the Microsoft target (libstdc++ gives the standard
# types Microsoft's names and layouts; stdio.h is read first with MinGW's own printf
# replacement off, so that formatted output is the C runtime DLL's).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
  OUTPUT_VARIABLE kxw_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(kxw_gcc_dir "${kxw_libgcc}" DIRECTORY)
set(kxw_cxx_headers ${kxw_gcc_dir}/include/c++)
set(KXW_MSVC_FLAGS --target=i686-pc-windows-msvc -std=c++20 -O2 -fno-sized-deallocation
  -fno-threadsafe-statics -fgnuc-version=12.2 -D_X86_ "-D__declspec(x)=__attribute__((x))"
  -D__USE_MINGW_ANSI_STDIO=0 -include stdio.h
  -isystem ${kxw_cxx_headers} -isystem ${kxw_cxx_headers}/${KXW_MINGW_TRIPLE}
  -isystem /usr/${KXW_MINGW_TRIPLE}/include
  -Wall -Wextra -Werror -Wno-unused-command-line-argument)
set(KXW_MINGW_LIBS /usr/${KXW_MINGW_TRIPLE}/lib)

# Compiles SOURCES for the Microsoft ABI with FLAGS and INCLUDES; the objects' paths go to
# out_var.
function(kxw_msvc_objects out_var)
  cmake_parse_arguments(A "" "" "SOURCES;FLAGS;INCLUDES" ${ARGN})
  set(objects "")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/msvc)
  foreach(source IN LISTS A_SOURCES)
    get_filename_component(name "${source}" NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc/${name}.obj)
    list(TRANSFORM A_INCLUDES PREPEND -I OUTPUT_VARIABLE includes)
    add_custom_command(OUTPUT ${object}
      COMMAND ${KXW_MSVC_CLANG} ${KXW_MSVC_FLAGS} ${A_FLAGS} ${includes}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${name} for the Microsoft C++ ABI"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# The run reads, maps and stores every client on the caller's thread: no thread of the
# library's own, so that the DLL brings no thread runtime beside the host's.
set(KXW_RUN_ONE_THREAD ON)
add_compile_definitions(KXW_RUN_ONE_THREAD)

# The import library that binds the host calls' HostCrtMalloc and HostCrtFree to malloc
# and free of the host's C runtime DLL, in the MinGW linker's format.
set(KXW_HOST_CRT_DEF ${PROJECT_BINARY_DIR}/host_crt.def)
set(KXW_HOST_CRT_LIB ${PROJECT_BINARY_DIR}/libkxw_host_crt.a)
file(WRITE ${KXW_HOST_CRT_DEF}.in
  "LIBRARY ${KXW_HOST_CRT_DLL}\nEXPORTS\nHostCrtMalloc == malloc\nHostCrtFree == free\n")
configure_file(${KXW_HOST_CRT_DEF}.in ${KXW_HOST_CRT_DEF} COPYONLY)
add_custom_command(OUTPUT ${KXW_HOST_CRT_LIB}
  COMMAND ${CMAKE_DLLTOOL} -d ${KXW_HOST_CRT_DEF} -l ${KXW_HOST_CRT_LIB}
  DEPENDS ${KXW_HOST_CRT_DEF}
  COMMENT "Binding the host's heap to ${KXW_HOST_CRT_DLL}"
  VERBATIM)
add_custom_target(kxw_host_crt DEPENDS ${KXW_HOST_CRT_LIB})

# The host calls themselves, for kxwxfrt3.dll (src/hostcalls).
kxw_msvc_objects(KXW_HOSTCALLS_OBJECTS
  SOURCES ${PROJECT_SOURCE_DIR}/src/hostcalls/HostCalls.cpp
  FLAGS -fno-exceptions -fno-rtti -DKX_HOST_CRT_HEAP
  INCLUDES ${KXW_HOST_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/src)
add_custom_target(kxw_hostcalls_msvc ALL DEPENDS ${KXW_HOSTCALLS_OBJECTS})
