# `cmake --install`: the public headers, the two shared libraries, a CMake
# package (OrvuFramework::OrvuFramework) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Headers keep their repository-rooted paths ("OrvuFramework/...",
# "Platform/...") under a directory of their own, so that no bare "Platform"
# folder lands in a shared include directory.
set(ORVU_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/orvu)
set(ORVU_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvuFramework)

# A library built with sanitizers needs its runtime in the executable too,
# and the thread sanitizer needs the host's code instrumented as well: the
# inline code of the headers (a shared pointer's count, say) that the host
# compiles is what the library runs too, and uninstrumented its ordering is
# lost. Hosts compile and link with the -fsanitize options the library was
# linked with.
string(REGEX MATCHALL "-fsanitize=[^ ]+" ORVU_SANITIZER_OPTIONS "${CMAKE_SHARED_LINKER_FLAGS}")
foreach(option IN LISTS ORVU_SANITIZER_OPTIONS)
  target_compile_options(platform INTERFACE "$<INSTALL_INTERFACE:${option}>")
  target_link_options(platform INTERFACE "$<INSTALL_INTERFACE:${option}>")
endforeach()

set_target_properties(platform OrvuFramework PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
# The library finds the stand-ins next to it wherever the prefix is.
set_target_properties(OrvuFramework PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS platform OrvuFramework
  EXPORT OrvuFrameworkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${ORVU_INSTALL_INCLUDEDIR})

# The public headers are the umbrella header, which holds all that a host
# includes, and every header it reaches; they are collected when installing,
# so the set follows the sources.
set(ORVU_PUBLIC_HEADERS OrvuFramework/OrvuFramework.hpp)
install(CODE "
  set(ORVU_PUBLIC_HEADERS \"${ORVU_PUBLIC_HEADERS}\")
  set(ORVU_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(ORVU_HEADER_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ORVU_INSTALL_INCLUDEDIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/InstallPublicHeaders.cmake\")
")

install(EXPORT OrvuFrameworkTargets
  NAMESPACE OrvuFramework::
  DESTINATION ${ORVU_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/OrvuFrameworkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvuFrameworkConfig.cmake
  INSTALL_DESTINATION ${ORVU_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/OrvuFrameworkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/OrvuFrameworkConfig.cmake
  ${PROJECT_BINARY_DIR}/OrvuFrameworkConfigVersion.cmake
  DESTINATION ${ORVU_INSTALL_CMAKEDIR})

# The pkg-config file locates the prefix from its own place, so an install
# with `--prefix` elsewhere still points at the right files.
file(RELATIVE_PATH ORVU_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ORVU_PC_TO_PREFIX "${ORVU_PC_TO_PREFIX}")
set(ORVU_PC_SANITIZER_OPTIONS)
foreach(option IN LISTS ORVU_SANITIZER_OPTIONS)
  string(APPEND ORVU_PC_SANITIZER_OPTIONS " ${option}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvuframework.pc.in
  ${PROJECT_BINARY_DIR}/orvuframework.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvuframework.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
