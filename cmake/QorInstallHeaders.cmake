# Install-time script (see qor_install_public_headers): copies the public headers and every header of
# the tree that they include, directly or not, keeping their folders (cmake/QorHeaderReach.cmake).
#   QOR_HEADER_ROOTS        the public headers, relative to QOR_HEADER_SOURCE_DIR
#   QOR_HEADER_DESTINATION  where the tree's include root goes (the package's include/qor)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/QorHeaderReach.cmake)
qor_header_reach("${QOR_HEADER_ROOTS}" ${QOR_HEADER_SOURCE_DIR} reached)
foreach(header ${reached})
  get_filename_component(folder ${header} DIRECTORY)
  file(INSTALL ${QOR_HEADER_SOURCE_DIR}/${header} DESTINATION ${QOR_HEADER_DESTINATION}/${folder})
endforeach()
cmake_policy(POP)
