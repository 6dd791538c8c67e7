# cpack -G DEB: one package of the programs, libraries, headers and manuals,
# with what a Debian package carries besides: the copyright file and the
# changelog in its documentation folder, stripped binaries, the libraries'
# shlibs and an ldconfig trigger.
set(GIF87SUITE_DEBIAN ${PROJECT_SOURCE_DIR}/cmake/debian)

install(FILES ${GIF87SUITE_DEBIAN}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install_compressed(gif87suite_changelog ${CMAKE_INSTALL_DOCDIR} ${GIF87SUITE_DEBIAN}/changelog)

set(CPACK_PACKAGE_NAME gif87suite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GIF libraries, two picture viewers and an interlace converter")
# Lines of at most 80 characters, as the control file wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The decoding library mirpa reads GIF87a and GIF89a files into frames and\n"
  "composes them into RGBA canvases; the encoding library tolve writes frames\n"
  "as a file. Under both lies a low-level interface that reads and writes one\n"
  "byte at a time through callbacks. The package holds their headers,\n"
  "pkg-config files and CMake package, and the programs built on them: vindra\n"
  "shows a picture on a 320 x 200 screen of four colours and panorel on one of\n"
  "256 colours that it scrolls over, in a window or in the terminal; wevlin\n"
  "interlaces or de-interlaces the images of a file; gifsample draws sample\n"
  "pictures.")
set(CPACK_PACKAGE_CONTACT "gif87suite maintainers <maintainers@gif87suite.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module (python/) runs on the system python3 and numpy.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
if(GIF87SUITE_SHARED)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/gif)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${GIF87SUITE_DEBIAN}/triggers)
endif()
include(CPack)
