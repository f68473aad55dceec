# Writes the two module definition files of kxwxfrt3.dll. The host finds the four
# exports by the names its own compiler gives them: the Microsoft C++ decoration of each
# signature (calling convention __cdecl, that compiler's default). NAMES
# (ExportNames.cpp) takes the address of each export; compiled to assembly with clang for
# the Microsoft target (CLANG) and with this build's compiler (CXX), the address tables
# give both decorations in the same order.
# - OUTPUT, for the linker: the DLL exports each function under its Microsoft name only.
# - IMPORTS, for dlltool: the import library binds this compiler's name of each function
#   to that Microsoft name, so that programs built here import by the host's names too.
# Both list the names in ascending order, the order of the DLL's name table that
# GetProcAddress searches.
# Arguments: CLANG, CXX, INCLUDE (folder of the public header), NAMES, OUTPUT, IMPORTS.
function(decorations compiler flags out)
  execute_process(COMMAND ${compiler} ${flags} -DKXWXFRT3_BUILDING -I${INCLUDE} -S -o - ${NAMES}
    OUTPUT_VARIABLE assembly ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${compiler} failed on ${NAMES}:\n${errors}")
  endif()
  # The table's label, then one ".long name" line an entry.
  if(NOT assembly MATCHES "kExportedFunctions[^\n]*:\n((\t\\.long\t[^\n]+\n)+)")
    message(FATAL_ERROR "no address table in the assembly of ${NAMES} by ${compiler}")
  endif()
  string(REGEX MATCHALL "\t\\.long\t[^\n]+" entries "${CMAKE_MATCH_1}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\t\\.long\t\"?([^\"]+)\"?$" "\\1" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

decorations(${CLANG} "--target=i686-pc-windows-msvc" host)
decorations(${CXX} "" own)
list(LENGTH host count)
list(LENGTH own ownCount)
if(count EQUAL 0 OR NOT count EQUAL ownCount)
  message(FATAL_ERROR "export names do not pair up:\n  ${host}\n  ${own}")
endif()

set(pairs "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET host ${i} hostName)
  list(GET own ${i} ownName)
  if(NOT hostName MATCHES "^\\?[A-Za-z_0-9]+@@YA")
    message(FATAL_ERROR "not a __cdecl Microsoft C++ name: ${hostName}")
  endif()
  # The assembly carries the i386 leading underscore, which the linker adds itself.
  if(ownName MATCHES "^_(.+)$")
    set(ownName "${CMAKE_MATCH_1}")
  endif()
  list(APPEND pairs "${hostName} ${ownName}")
endforeach()
list(SORT pairs)

set(exports "LIBRARY kxwxfrt3.dll\nEXPORTS\n")
set(imports "${exports}")
foreach(pair IN LISTS pairs)
  string(REPLACE " " ";" pair "${pair}")
  list(GET pair 0 hostName)
  list(GET pair 1 ownName)
  string(APPEND exports "  \"${hostName}\" = ${ownName}\n")
  string(APPEND imports "  ${ownName} == \"${hostName}\"\n")
endforeach()

function(write_if_changed path content)
  file(WRITE ${path}.new "${content}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()
write_if_changed(${OUTPUT} "${exports}")
write_if_changed(${IMPORTS} "${imports}")
