# Configures tests/cmake/subproject (which adds this project with add_subdirectory) in a fresh
# folder, builds its program, which links e3admin::engine, and runs it; fails at the first step
# that fails. The build takes only the engine and the layers below it.
file(REMOVE_RECURSE ${BINARY_DIR})
set(_launcher "")
if(LAUNCHER)
  set(_launcher -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

run_step("configuring the outer project"
  ${CMAKE_COMMAND} -S ${SUBPROJECT_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
  -DE3ADMIN_DIR=${E3ADMIN_DIR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${_launcher})
run_step("building the outer project's program"
  ${CMAKE_COMMAND} --build ${BINARY_DIR} --target e3_consumer --parallel 4)
run_step("running the outer project's program" ${BINARY_DIR}/e3_consumer)
message(STATUS "the outer project built and ran e3_consumer against e3admin::engine")
file(REMOVE_RECURSE ${BINARY_DIR})
