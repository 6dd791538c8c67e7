# cmake -P script: the suite built with shared libraries for /usr, packed by
# `cpack -G DEB` into Debian's split (libmirpa0, libtolve0, libgif87suite-dev,
# gif87suite, python3-gif87suite), each package holding its own files and no other's; unpacked
# with `dpkg-deb -x` into a scratch folder, where a program, the Python module
# and a pkg-config build of another project's program then run; the pkg-config files name
# Debian's paths; lintian finds no error and no warning in the packages.
file(REMOVE_RECURSE ${WORK})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(OUTPUT "${out}" PARENT_SCOPE)
endfunction()

run("configure" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_BUILD_TYPE=Release
  -DGIF87SUITE_SHARED=ON -DGIF87SUITE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr)
run("build" ${CMAKE_COMMAND} --build ${WORK}/build -j 4)
run("cpack" ${CMAKE_COMMAND} -E chdir ${WORK}/build cpack -G DEB)
run("dpkg-architecture" dpkg-architecture -qDEB_HOST_MULTIARCH)
string(STRIP "${OUTPUT}" multiarch)
set(libdir usr/lib/${multiarch})

# Each package and the files it holds, by their paths in it: a path ending
# in / stands for everything below it.
set(packages libmirpa0 libtolve0 libgif87suite-dev gif87suite python3-gif87suite)
set(libmirpa0_files ${libdir}/libmirpa.so.0 ${libdir}/libmirpa.so.0.1
  usr/share/doc/libmirpa0/copyright usr/share/doc/libmirpa0/changelog.gz
  usr/share/lintian/overrides/libmirpa0)
set(libtolve0_files ${libdir}/libtolve.so.0 ${libdir}/libtolve.so.0.1
  usr/share/doc/libtolve0/copyright usr/share/doc/libtolve0/changelog.gz
  usr/share/lintian/overrides/libtolve0)
set(libgif87suite-dev_files usr/include/gif87suite/gif/
  ${libdir}/libmirpa.so ${libdir}/libtolve.so ${libdir}/libmirpa.a ${libdir}/libtolve.a
  ${libdir}/pkgconfig/mirpa.pc ${libdir}/pkgconfig/tolve.pc ${libdir}/cmake/gif87suite/
  usr/share/man/man3/mirpa.3.gz usr/share/man/man3/tolve.3.gz
  usr/share/doc/libgif87suite-dev/copyright usr/share/doc/libgif87suite-dev/changelog.gz)
set(gif87suite_files usr/bin/vindra usr/bin/panorel usr/bin/wevlin usr/bin/gifsample
  usr/share/man/man1/vindra.1.gz usr/share/man/man1/panorel.1.gz
  usr/share/man/man1/wevlin.1.gz usr/share/man/man1/gifsample.1.gz
  usr/share/doc/gif87suite/copyright usr/share/doc/gif87suite/changelog.gz)
set(python3-gif87suite_files usr/lib/python3/dist-packages/gif87suite/
  usr/share/doc/python3-gif87suite/copyright usr/share/doc/python3-gif87suite/changelog.gz)
# What each package's control names: its section and what it depends on.
set(libmirpa0_control "Section: libs" "libstdc")
set(libtolve0_control "Section: libs" "Depends: libmirpa0 \\(= 0.1\\)")
set(libgif87suite-dev_control "Section: libdevel" "libmirpa0 \\(= 0.1\\)" "libtolve0 \\(= 0.1\\)")
set(gif87suite_control "Section: graphics" "libmirpa0 \\(= 0.1\\)" "libtolve0 \\(= 0.1\\)" "libsdl2")
set(python3-gif87suite_control "Section: python" "python3-numpy" "libtolve0 \\(= 0.1\\)")

file(GLOB debs ${WORK}/build/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "cpack made ${count} packages, not five:\n${debs}")
endif()
set(root ${WORK}/root)
foreach(package ${packages})
  file(GLOB deb ${WORK}/build/${package}_0.1_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "no package ${package}:\n${debs}")
  endif()
  run("dpkg-deb -I ${package}" dpkg-deb -I ${deb})
  foreach(field "Package: ${package}" "Version: 0.1" ${${package}_control})
    if(NOT OUTPUT MATCHES "${field}")
      message(FATAL_ERROR "${package}'s control lacks ${field}:\n${OUTPUT}")
    endif()
  endforeach()
  # Its files, directories left out: each one of its own, and every one there.
  run("dpkg-deb -c ${package}" dpkg-deb -c ${deb})
  string(REGEX MATCHALL "\\./[^\n]*[^/\n](\n|$)" entries "${OUTPUT}")
  set(held "")
  foreach(entry ${entries})
    string(REGEX REPLACE "^\\./| -> .*|\n" "" path "${entry}")
    list(APPEND held ${path})
    set(owned FALSE)
    foreach(file ${${package}_files})
      if(path STREQUAL file OR (file MATCHES "/$" AND path MATCHES "^${file}"))
        set(owned TRUE)
      endif()
    endforeach()
    if(NOT owned)
      message(FATAL_ERROR "${package} holds ${path}, which belongs to another package or none")
    endif()
  endforeach()
  foreach(file ${${package}_files})
    string(REGEX REPLACE "/$" "" prefix "${file}")
    if(NOT held MATCHES "(^|;)${prefix}")
      message(FATAL_ERROR "${package} lacks ${file}")
    endif()
  endforeach()
  run("dpkg-deb -x ${package}" dpkg-deb -x ${deb} ${root})
endforeach()

# Debian's own checks: no error, no warning.
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is missing (scripts/deps.sh installs it)")
endif()
execute_process(COMMAND ${LINTIAN} ${debs} OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(out MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian reports errors or warnings in the packages:\n${out}")
endif()

# The unpacked programs run from the scratch folder, on the libraries in it.
set(bin ${root}/usr/bin)
run("gifsample" ${bin}/gifsample -s 40x30 -b 4 -n 2 ${WORK}/in.gif)
run("wevlin" ${bin}/wevlin --interlace ${WORK}/in.gif ${WORK}/out.gif)
if(NOT OUTPUT MATCHES "GIF Terminator")
  message(FATAL_ERROR "wevlin from the package did not convert:\n${OUTPUT}")
endif()
run("ldd" ldd ${bin}/wevlin)
if(NOT OUTPUT MATCHES "libmirpa.so.0 => ${root}")
  message(FATAL_ERROR "wevlin does not use the package's own library:\n${OUTPUT}")
endif()
run("vindra --help" ${bin}/vindra --help)
# The unpacked Python module reads the picture through the package's library
# (the loader told of the scratch folder's library folder, as it knows /usr's).
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
set(ENV{PYTHONPATH} ${root}/usr/lib/python3/dist-packages)
set(ENV{LD_LIBRARY_PATH} ${root}/${libdir})
run("python3 module" /usr/bin/python3 -c
  "import gif87suite, sys\ngif = gif87suite.read(sys.argv[1])\nprint(len(gif.frames), gif87suite.__file__)"
  ${WORK}/in.gif)
if(NOT OUTPUT MATCHES "^2 ${root}/")
  message(FATAL_ERROR "the packaged Python module did not read the picture:\n${OUTPUT}")
endif()
unset(ENV{PYTHONPATH})
unset(ENV{LD_LIBRARY_PATH})

# The pkg-config files name Debian's paths, under /usr.
set(pcdir ${root}/${libdir}/pkgconfig)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})
foreach(query "--cflags;tolve;-I/usr/include/gif87suite"
    "--variable=libdir;mirpa;/usr/lib/${multiarch}"
    "--variable=includedir;tolve;/usr/include/gif87suite")
  list(GET query 0 option)
  list(GET query 1 library)
  list(GET query 2 want)
  run("pkg-config ${option}" pkg-config ${option} ${library})
  string(STRIP "${OUTPUT}" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "pkg-config ${option} ${library} gives '${got}', not '${want}'")
  endif()
endforeach()

# Another project's program built with pkg-config against the unpacked
# packages, the paths taken below the scratch folder.
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
run("pkg-config" pkg-config --cflags --libs tolve)
string(STRIP "${OUTPUT}" flags)
# The flags name no language standard, which would override the consumer's
# own: it asks for the headers' minimum, C++20, itself.
if(flags MATCHES "-std=")
  message(FATAL_ERROR "pkg-config's flags set the language standard: ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
# pkg-config leaves out the system's library folder, here below the scratch folder.
run("the consumer's build" c++ -std=c++20 ${CONSUMER}/main.cpp ${flags} -L${root}/${libdir}
  -o ${WORK}/consumer)
run("the consumer" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${libdir} ${WORK}/consumer)
