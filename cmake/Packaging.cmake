# Debian packages, one per install component, built with `cpack -G DEB` in a
# configured build folder:
#
#   libzorfoundation1     runtime       the shared library
#   libzorfoundation-dev  development   headers, CMake package, .pc, the .so link
#   zor                   zor           the program, its manual page, completion
#
# Dependencies on other packages come from dpkg-shlibdeps; the runtime package
# carries a shlibs file, so that packages built against it depend on
# libzorfoundation1 (>= this version).

set(ZOR_PACKAGE_CONTACT "zorfoundation maintainers <maintainers@zorfoundation.example>"
  CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorfoundation)
set(CPACK_PACKAGE_VENDOR zorfoundation)
set(CPACK_PACKAGE_CONTACT "${ZOR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's synopsis is the first line of its own description below.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/CompressManualPages.cmake)
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET zor)
  list(APPEND CPACK_COMPONENTS_ALL zor)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds libzorfoundation.so.1 for the zor program; the
# dependency on its package comes from the component dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzorfoundation${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "foundation library for media-encoding hosts and plug-ins
zorfoundation gives a media-encoding application and its encoder, reader,
writer and filter plug-ins exact tick-based media time and timecode, named
message stations, buffered byte-order-aware streams with BMP and WAV
writers, file-system utilities over UTF-16 paths, a persistent folder
metadata cache and UTF-16 text utilities.

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzorfoundation-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "foundation library for media-encoding hosts and plug-ins (development)
zorfoundation gives a media-encoding application and its plug-ins media
time and timecode, messaging, streams, file-system utilities, a folder
metadata cache and text utilities.

This package holds the C++20 headers, the CMake package
(find_package(zorfoundation)) and the pkg-config file.")

set(CPACK_DEBIAN_ZOR_PACKAGE_NAME zor)
set(CPACK_DEBIAN_ZOR_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_ZOR_DEPENDS runtime)
set(CPACK_DEBIAN_ZOR_DESCRIPTION "command-line tool for the zorfoundation media library
zor converts timecode between display modes, scans folders with the
metadata cache, writes WAV and BMP test files, codes Base64 and prints
GUIDs and the local time, all through the zorfoundation library.")

# Every package carries the copyright file and the Debian changelog,
# compressed as Debian wants it (gzip -9n: no name, no time stamp).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
      ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()

include(CPack)
