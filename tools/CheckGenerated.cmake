# Runs a generator that writes a data table to standard output and fails when the output
# differs from the committed table.
#   cmake -DGENERATOR="python3;gen.py" -DCOMMITTED=table.inc -DSCRATCH=out.inc -P CheckGenerated.cmake
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${result}): ${GENERATOR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH} ${COMMITTED}
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what its generator makes now; regenerate it:\n"
                      "  ${GENERATOR} > ${COMMITTED}")
endif()
