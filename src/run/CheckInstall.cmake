# Installs the build tree BUILD into a fresh prefix under WORK, then configures, builds
# and runs the consumer program against the installed package (it converts a sample into
# a fresh database under WORK). CONSUMER_FLAGS (may be empty) are given to the consumer's
# compiler and linker; CONSUMER_TOOLCHAIN (may be empty) is the toolchain file of the
# build, so that the consumer is built for the same target.
file(REMOVE_RECURSE ${WORK})
set(configure "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
if(CONSUMER_FLAGS)
  # Given only when there are flags: an empty value would replace the toolchain's own.
  string(APPEND configure ";-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS};-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
endif()
if(CONSUMER_TOOLCHAIN)
  string(APPEND configure ";-DCMAKE_TOOLCHAIN_FILE=${CONSUMER_TOOLCHAIN}")
endif()
foreach(step
    "${CMAKE_COMMAND};--install;${BUILD};--prefix;${WORK}/prefix"
    "${CMAKE_COMMAND};-S;${CONSUMER};-B;${WORK}/build;${configure}"
    "${CMAKE_COMMAND};--build;${WORK}/build"
    "${WORK}/build/consumer;${WORK}/consumer.db")
  execute_process(COMMAND ${step} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed (${status}):\n${out}")
  endif()
endforeach()
