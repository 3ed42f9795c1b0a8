# Configures tests/cmake/subproject (which adds this project with add_subdirectory) in a fresh
# folder; fails when the configuration fails.
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SUBPROJECT_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
          -DE3ADMIN_DIR=${E3ADMIN_DIR}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the outer project failed:\n${output}")
endif()
file(READ ${BINARY_DIR}/consumer_layers.txt layers)
message(STATUS "layers seen by the outer project: ${layers}")
file(REMOVE_RECURSE ${BINARY_DIR})
