# Installs the build into a scratch prefix and builds a host app against it with find_package(QOR);
# then the example host app (examples/host_app), which it runs against the reference server.
# The host app's build folder stays between runs: installing keeps the headers' times, so only the
# checks of changed headers compile again.
file(REMOVE_RECURSE ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
# A host that asks for another major release is refused (found, but not accepted).
execute_process(COMMAND ${CMAKE_COMMAND} -S ${OLD_MAJOR} -B ${WORK_DIR}/old_major -G Ninja
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT err MATCHES "considered but not accepted")
  message(FATAL_ERROR "the package took a host that asks for another major release: ${rc}\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK_DIR}/app -G Ninja
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the host app failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/app RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the host app failed")
endif()
execute_process(COMMAND ${WORK_DIR}/app/host_app OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "PROJECT:QOR-1" OR NOT out MATCHES "on platform ${VERSION}\n")
  message(FATAL_ERROR "host app failed: ${rc} ${out}")
endif()
# The host is bound to the release's major, through the libraries' SONAME.
execute_process(COMMAND readelf -d ${WORK_DIR}/app/host_app OUTPUT_VARIABLE dynamic)
string(REGEX MATCH "NEEDED[^\n]*libQOR\\.so[^\n]*" needed "${dynamic}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
if(NOT needed MATCHES "\\[libQOR\\.so\\.${major}\\]")
  message(FATAL_ERROR "the host app needs '${needed}', not libQOR.so.${major}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK_DIR}/example -G Ninja
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the example host app failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/example RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the example host app failed")
endif()
# Against the reference server: it enrolls and authorizes; a failed enrollment exits 1.
execute_process(COMMAND /usr/bin/python3 ${SOURCE_DIR}/tests/install/run_host_app.py
    ${WORK_DIR}/example/host_app_example ${SOURCE_DIR}/tools/refserver/refserver.py
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example host app failed: ${rc}\n${out}${err}")
endif()
