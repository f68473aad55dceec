# Fails unless the library LIBRARY exports exactly the four functions, under their
# type-decorated names: the shared object in its dynamic symbol table (Itanium C++
# names), kxwxfrt3.dll in its export table (Microsoft C++ names, read with OBJDUMP),
# where the names must also be in ascending order, since GetProcAddress searches them,
# and no function may be exported by ordinal only.
if(LIBRARY MATCHES "\\.dll$")
  set(expected
    ?XferT3_GetClientCount@@YAHPBD@Z
    ?XferT3_GetNumberMerged@@YAHXZ
    ?XferT3_SetCallBack@@YAHHPAXP6AH0HPBD@Z@Z
    ?Xfer_T3@@YAHHPBDPAD00DHHHDJH@Z)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  # Entries of the name table: "\t[   0] name"; those of the address table read
  # "\t[   0] +base[   1] 14b0 Export RVA".
  set(entry "^\t\\[ *[0-9]+\\] ([^+].*)$")
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] \\+base" addresses "${listing}")
  string(REPLACE "+base" "" addresses "${addresses}")
else()
  set(expected
    _Z18XferT3_SetCallBackiPvPFiS_iPKcE
    _Z21XferT3_GetClientCountPKc
    _Z22XferT3_GetNumberMergedv
    _Z7Xfer_T3iPKcPcS0_S0_ciiicli)
  execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  # "address type name"; version nodes (type A) are not symbols of the library.
  set(entry "^[0-9a-fA-F]* *[B-Zab-z] (.+)$")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the exports of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "${entry}")
    list(APPEND found "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(sorted ${found})
list(SORT sorted)
if(NOT sorted STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
if(LIBRARY MATCHES "\\.dll$")
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "the export names are not in ascending order: ${found}")
  endif()
  list(LENGTH addresses functions)
  list(LENGTH expected names)
  if(NOT functions EQUAL names)
    message(FATAL_ERROR "${functions} functions in the export address table, ${names} names")
  endif()
endif()
