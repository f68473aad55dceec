# Fails unless the shared library LIBRARY defines exactly the four exported functions,
# under their type-decorated names, in its dynamic symbol table.
set(expected
  _Z18XferT3_SetCallBackiPvPFiS_iPKcE
  _Z21XferT3_GetClientCountPKc
  _Z22XferT3_GetNumberMergedv
  _Z7Xfer_T3iPKcPcS0_S0_ciiicli)
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  # "address type name"; version nodes (type A) are not symbols of the library.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND found "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
