# cpack -G DEB: the packages as Debian splits a library's source. In a
# shared build (GIF87SUITE_SHARED) the runtime libraries come each in a
# package named after its soname, libmirpa0 and libtolve0; libgif87suite-dev
# holds the headers, the link names and static libraries, the pkg-config
# files, the CMake package and the section-3 manuals; gif87suite the
# programs and their manuals; python3-gif87suite the Python module. Each carries what a Debian package carries
# besides: the copyright file and the changelog in its documentation
# folder, stripped binaries; a library its shlibs and an ldconfig trigger
# (its maintainer scripts, which would call ldconfig themselves, do nothing).
# Configured with CMAKE_INSTALL_PREFIX=/usr, the libraries go into Debian's
# multiarch folder (GNUInstallDirs).
set(GIF87SUITE_DEBIAN ${PROJECT_SOURCE_DIR}/cmake/debian)

set(GIF87SUITE_LIBRARY_PACKAGES "")
if(GIF87SUITE_SHARED)
  set(GIF87SUITE_LIBRARY_PACKAGES libmirpa libtolve)
endif()
set(CPACK_COMPONENTS_ALL ${GIF87SUITE_LIBRARY_PACKAGES} dev python)
if(GIF87SUITE_PROGRAMS)
  list(APPEND CPACK_COMPONENTS_ALL programs)
endif()

# The package each component makes.
set(CPACK_DEBIAN_LIBMIRPA_PACKAGE_NAME libmirpa${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBTOLVE_PACKAGE_NAME libtolve${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libgif87suite-dev)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME gif87suite)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-gif87suite)

# The copyright file and the changelog in every package's documentation folder.
install_compressed(gif87suite_changelog ${CMAKE_INSTALL_DATAROOTDIR}/doc/gif87suite
  ${GIF87SUITE_DEBIAN}/changelog)
foreach(component ${CPACK_COMPONENTS_ALL})
  if(component STREQUAL "programs")
    install(FILES ${GIF87SUITE_DEBIAN}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/gif87suite)
    continue()
  endif()
  string(TOUPPER ${component} upper)
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${GIF87SUITE_DEBIAN}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${doc} COMPONENT ${component})
endforeach()

# A library package's maintainer scripts are empty on purpose: the package
# builder writes ldconfig calls into those it is not given, and the trigger
# does that work. Lintian is told so.
foreach(component ${GIF87SUITE_LIBRARY_PACKAGES})
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/lintian/${package}
    CONTENT "${package}: maintainer-script-empty [postinst]\n${package}: maintainer-script-empty [postrm]\n")
  install(FILES ${PROJECT_BINARY_DIR}/lintian/${package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME gif87suite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "gif87suite maintainers <maintainers@gif87suite.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed at /usr under the staging folder, so that what is written as it
# installs (the pkg-config files) names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Descriptions: a summary line, then lines of at most 80 characters.
string(CONCAT GIF87SUITE_ABOUT
  "The decoding library mirpa reads GIF87a and GIF89a files into frames and\n"
  "composes them into RGBA canvases; the encoding library tolve writes frames\n"
  "as a file. Under both lies a low-level interface that reads and writes one\n"
  "byte at a time through callbacks.")
string(CONCAT CPACK_DEBIAN_LIBMIRPA_DESCRIPTION
  "GIF decoding library\n" "${GIF87SUITE_ABOUT}" "\n.\n"
  "This package holds the shared decoding library, mirpa.")
string(CONCAT CPACK_DEBIAN_LIBTOLVE_DESCRIPTION
  "GIF encoding library\n" "${GIF87SUITE_ABOUT}" "\n.\n"
  "This package holds the shared encoding library, tolve.")
string(CONCAT CPACK_DEBIAN_DEV_DESCRIPTION
  "GIF decoding and encoding libraries - development files\n" "${GIF87SUITE_ABOUT}" "\n.\n"
  "This package holds the headers, the static libraries, the pkg-config files,\n"
  "the CMake package and the manual pages of both libraries.")
string(CONCAT CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "GIF picture viewers and an interlace converter\n"
  "Programs built on the GIF libraries mirpa and tolve: vindra shows a\n"
  "picture on a 320 x 200 screen of four colours and panorel on one of 256\n"
  "colours that it scrolls over, in a window or in the terminal; wevlin\n"
  "interlaces or de-interlaces the images of a file; gifsample draws sample\n"
  "pictures.")
string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
  "GIF decoding and encoding for Python 3\n" "${GIF87SUITE_ABOUT}" "\n.\n"
  "This package holds the Python module gif87suite: frames read as numpy\n"
  "arrays, and files written from indices and palettes.")

set(CPACK_DEBIAN_LIBMIRPA_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBTOLVE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module runs on the system python3 and numpy.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
# The packages of one build go together, at the same version.
set(GIF87SUITE_EXACT "(= ${PROJECT_VERSION})")
if(GIF87SUITE_SHARED)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The suite's own libraries are found in the build, not in a package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/gif)
  set(CPACK_DEBIAN_LIBMIRPA_PACKAGE_CONTROL_EXTRA ${GIF87SUITE_DEBIAN}/triggers
    ${GIF87SUITE_DEBIAN}/postinst ${GIF87SUITE_DEBIAN}/postrm)
  set(CPACK_DEBIAN_LIBTOLVE_PACKAGE_CONTROL_EXTRA ${GIF87SUITE_DEBIAN}/triggers
    ${GIF87SUITE_DEBIAN}/postinst ${GIF87SUITE_DEBIAN}/postrm)
  set(CPACK_DEBIAN_LIBTOLVE_PACKAGE_DEPENDS "libmirpa${PROJECT_VERSION_MAJOR} ${GIF87SUITE_EXACT}")
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libmirpa${PROJECT_VERSION_MAJOR} ${GIF87SUITE_EXACT}, libtolve${PROJECT_VERSION_MAJOR} ${GIF87SUITE_EXACT}")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS
    "libmirpa${PROJECT_VERSION_MAJOR} ${GIF87SUITE_EXACT}, libtolve${PROJECT_VERSION_MAJOR} ${GIF87SUITE_EXACT}")
  string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    ", libtolve${PROJECT_VERSION_MAJOR} ${GIF87SUITE_EXACT}")
endif()
include(CPack)
