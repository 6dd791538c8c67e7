# cmake -P script: the suite built with shared libraries, packed by
# `cpack -G DEB`, unpacked with `dpkg-deb -x` into a scratch folder; a
# program and a pkg-config build of another project's program then run from
# there, and the manuals and versioned libraries are in it; lintian finds no
# error in it.
file(REMOVE_RECURSE ${WORK})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(OUTPUT "${out}" PARENT_SCOPE)
endfunction()

run("configure" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DCMAKE_BUILD_TYPE=Release
  -DGIF87SUITE_SHARED=ON -DGIF87SUITE_TESTS=OFF)
run("build" ${CMAKE_COMMAND} --build ${WORK}/build -j 4)
run("cpack" ${CMAKE_COMMAND} -E chdir ${WORK}/build cpack -G DEB)
file(GLOB debs ${WORK}/build/gif87suite_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages, not one")
endif()
set(root ${WORK}/root)
run("dpkg-deb -x" dpkg-deb -x ${debs} ${root})
run("dpkg-deb -I" dpkg-deb -I ${debs})
foreach(field "Package: gif87suite" "Version: 0.1" "libsdl2")
  if(NOT OUTPUT MATCHES "${field}")
    message(FATAL_ERROR "the package's control lacks ${field}:\n${OUTPUT}")
  endif()
endforeach()

foreach(file bin/vindra bin/panorel bin/wevlin bin/gifsample include/gif87suite/gif/decoder.h
    include/gif87suite/gif/encoder.h include/gif87suite/gif/gif_file.h
    include/gif87suite/gif/gif_writer.h include/gif87suite/gif/raster_decoder.h
    share/man/man1/vindra.1.gz share/man/man1/panorel.1.gz
    share/man/man1/wevlin.1.gz share/man/man1/gifsample.1.gz share/man/man3/mirpa.3.gz
    share/man/man3/tolve.3.gz share/doc/gif87suite/copyright share/doc/gif87suite/changelog.gz)
  if(NOT EXISTS ${root}/usr/${file})
    message(FATAL_ERROR "the package lacks usr/${file}")
  endif()
endforeach()
file(GLOB_RECURSE sonames ${root}/usr/*/libmirpa.so.0 ${root}/usr/*/libtolve.so.0)
list(LENGTH sonames count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the package lacks libmirpa.so.0 or libtolve.so.0")
endif()

# Debian's own checks: warnings may stay, errors may not.
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is missing (scripts/deps.sh installs it)")
endif()
execute_process(COMMAND ${LINTIAN} ${debs} OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(out MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian reports errors in the package:\n${out}")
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

# Another project's program built with pkg-config against the package.
file(GLOB_RECURSE pcfiles ${root}/usr/*/tolve.pc)
get_filename_component(pcdir "${pcfiles}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
run("pkg-config" pkg-config --cflags --libs tolve)
string(STRIP "${OUTPUT}" flags)
# The flags name no language standard, which would override the consumer's
# own: it asks for the headers' minimum, C++20, itself.
if(flags MATCHES "-std=")
  message(FATAL_ERROR "pkg-config's flags set the language standard: ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run("the consumer's build" c++ -std=c++20 ${CONSUMER}/main.cpp ${flags} -o ${WORK}/consumer)
file(GLOB_RECURSE libs ${root}/usr/*/libmirpa.so.0)
get_filename_component(libdir "${libs}" DIRECTORY)
run("the consumer" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK}/consumer)
