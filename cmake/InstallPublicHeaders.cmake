# Runs at install time. Copies the headers in ORVU_PUBLIC_HEADERS and every
# header they reach through "OrvuFramework/..." or "Platform/..." includes to
# ORVU_HEADER_DESTINATION, keeping their paths.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(pending ${ORVU_PUBLIC_HEADERS})
set(found)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST found)
    continue()
  endif()
  if(NOT EXISTS ${ORVU_SOURCE_DIR}/${header})
    message(FATAL_ERROR "public header ${header} not found")
  endif()
  list(APPEND found ${header})
  file(STRINGS ${ORVU_SOURCE_DIR}/${header} includes
    REGEX "^[ \t]*#[ \t]*include[ \t]*\"(OrvuFramework|Platform)/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    list(APPEND pending ${included})
  endforeach()
endwhile()

list(SORT found)
foreach(header IN LISTS found)
  get_filename_component(folder ${header} DIRECTORY)
  file(INSTALL ${ORVU_SOURCE_DIR}/${header} DESTINATION ${ORVU_HEADER_DESTINATION}/${folder})
endforeach()

cmake_policy(POP)
