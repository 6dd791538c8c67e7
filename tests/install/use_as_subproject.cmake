# cmake -P script: configure, build and run the subproject that builds the
# libraries from source.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SUBPROJECT} -B ${WORK} -DLIBRARIES_SOURCE=${SOURCE}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the subproject did not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} -j 4 RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "the subproject did not build")
endif()
execute_process(COMMAND ${WORK}/c RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the subproject's program failed")
endif()
