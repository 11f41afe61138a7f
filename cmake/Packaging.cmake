# Debian packages, one per install component, built with `cpack -G DEB` in a
# configured build folder:
#
#   libzorfoundation1     runtime       the shared library
#   libzorfoundation-dev  development   headers, CMake package, .pc, the .so link,
#                                       the README, the examples, the API reference
#   zor                   zor           the program, its manual page, completion
#
# The library lies in the multiarch folder (/usr/lib/x86_64-linux-gnu), and
# every binary is built with Debian's hardening flags (CMakeLists.txt).
# Dependencies on other packages come from dpkg-shlibdeps; the runtime package
# carries a symbols file made by dpkg-gensymbols (debian/GenerateSymbols.cmake)
# and a shlibs file, so that packages built against it depend on
# libzorfoundation1 (>= the version that brought the symbols they use).

# The address lies under .invalid, reserved for names that exist nowhere,
# until the project has a real one.
set(ZOR_PACKAGE_CONTACT "zorfoundation maintainers <maintainers@zorfoundation.invalid>"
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
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/CompressManualPages.cmake
  ${CMAKE_CURRENT_LIST_DIR}/debian/GenerateSymbols.cmake)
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
set(CPACK_ZOR_SYMBOLS_FILE ${PROJECT_BINARY_DIR}/debian/symbols/symbols)
set(CPACK_ZOR_RUNTIME_PACKAGE ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME})
set(CPACK_ZOR_DEVELOPMENT_PACKAGE libzorfoundation-dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
  ${CPACK_ZOR_SYMBOLS_FILE})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "foundation library for media-encoding hosts and plug-ins
zorfoundation gives a media-encoding application and its encoder, reader,
writer and filter plug-ins exact tick-based media time and timecode, named
message stations, buffered byte-order-aware streams with BMP and WAV
writers, file-system utilities over UTF-16 paths, a persistent folder
metadata cache and UTF-16 text utilities.

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${CPACK_ZOR_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "foundation library for media-encoding hosts and plug-ins (development)
zorfoundation gives a media-encoding application and its plug-ins media
time and timecode, messaging, streams, file-system utilities, a folder
metadata cache and text utilities.

This package holds the C++20 headers, the CMake package
(find_package(zorfoundation)), the pkg-config file, and in
/usr/share/doc/libzorfoundation-dev the README, the example programs and
the API reference in HTML.")

set(CPACK_DEBIAN_ZOR_PACKAGE_NAME zor)
set(CPACK_DEBIAN_ZOR_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_ZOR_DEPENDS runtime)
set(CPACK_DEBIAN_ZOR_DESCRIPTION "command-line tool for the zorfoundation media library
zor converts timecode between display modes, scans folders with the
metadata cache, describes WAV and BMP files, writes WAV and BMP test files,
codes Base64 and prints GUIDs and the local time, all through the
zorfoundation library. Completion for bash, zsh and fish comes with it.")

# Every package carries the copyright file, the Debian changelog and the
# project's own (CHANGELOG.md as changelog.gz), compressed as Debian wants
# them (gzip -9n: no name, no time stamp).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog COPYONLY)
execute_process(COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    ${PROJECT_BINARY_DIR}/debian/changelog
  COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
      ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()

include(CPack)
