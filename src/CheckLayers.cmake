# The include check of the conversion library's parts: every source file of a part
# (src/<part>/, tests included) may include headers of its own part and of the parts in
# its set (PARTS_<part>), of the host libraries and header folders the part itself is
# allowed (HOST_<part>), and of the header folders every part may use (EVERY: the host's
# format definitions); an include of any other part or host library fails the test,
# naming the file, the include and its line. The tests of a part (*_test.cpp, and the
# programs of its consumer/ folder, which stand for a host) may also include the host
# libraries TEST_<part> names.
# KNOWN names further folders an include may name that are not checked themselves (the
# library's parts, when the check runs on the host's folders); KNOWN_IN folders whose
# every subfolder is one (src and host/t3xfer: every part and every room). The files of a
# part are those under SOURCE/<part>, or under each folder FOLDERS_<part> names
# (relative to SOURCE: a host library's sources and its public headers).
#
#   cmake -DSOURCE=<src> -DLAYERS=base|extract|... -DEVERY=kxwhost
#         -DPARTS_<part>=base|extract ... -DHOST_<part>=kxwkw|kxwflat ...
#         -DTEST_<part>=kxwflat ... [-DKNOWN=base|extract|...] [-DKNOWN_IN=<dir>|<dir>]
#         [-DFOLDERS_<part>=<dir>|<dir>] -P CheckLayers.cmake

string(REPLACE "|" ";" layers "${LAYERS}")
string(REPLACE "|" ";" every "${EVERY}")
string(REPLACE "|" ";" extra "${KNOWN}")
string(REPLACE "|" ";" knownIn "${KNOWN_IN}")
foreach(parent IN LISTS knownIn)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${parent} ${parent}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${parent}/${child})
      list(APPEND extra ${child})
    endif()
  endforeach()
endforeach()
# Every folder an include may name that this check knows of: the parts and the host's.
set(known ${layers} ${extra} ${every} kxwkw kxwflat kxwxfrt3)
set(failures "")
foreach(part IN LISTS layers)
  string(REPLACE "|" ";" parts "${PARTS_${part}}")
  string(REPLACE "|" ";" host "${HOST_${part}}")
  string(REPLACE "|" ";" testHost "${TEST_${part}}")
  string(REPLACE "|" ";" folders "${FOLDERS_${part}}")
  if(NOT folders)
    set(folders ${part})
  endif()
  set(patterns "")
  foreach(folder IN LISTS folders)
    list(APPEND patterns ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${SOURCE} ${patterns})
  foreach(file IN LISTS files)
    set(mine ${part} ${parts} ${every} ${host})
    set(others ${parts} ${every} ${host})
    if(file MATCHES "(_test\\.cpp|/consumer/.*)$")
      list(APPEND mine ${testHost})
      list(APPEND others ${testHost})
    endif()
    list(JOIN others ", " othersText)
    file(STRINGS ${SOURCE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_]+/")
    file(READ ${SOURCE}/${file} content)
    set(searched 0)  # where the include lines after those already seen begin in content
    foreach(line IN LISTS includes)
      string(SUBSTRING "${content}" ${searched} -1 rest)
      string(FIND "${rest}" "${line}" at)
      math(EXPR at "${searched} + ${at}")
      math(EXPR searched "${at} + 1")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([A-Za-z0-9_]+)/.*$" "\\1" folder "${line}")
      list(FIND known ${folder} isKnown)
      list(FIND mine ${folder} isMine)
      if(isKnown GREATER -1 AND isMine EQUAL -1)
        # The line's number: the line ends before it, plus one.
        string(SUBSTRING "${content}" 0 ${at} before)
        string(REGEX MATCHALL "\n" ends "${before}")
        list(LENGTH ends number)
        math(EXPR number "${number} + 1")
        string(STRIP "${line}" line)
        list(APPEND failures "${file}: ${line} (line ${number}, ${part} may use: ${othersText})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "Includes across the layers:\n${failures}")
endif()
list(JOIN layers ", " names)
message(STATUS "Includes of ${names} follow the layers")
