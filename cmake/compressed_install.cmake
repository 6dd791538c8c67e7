# Files installed gzip-compressed, as man reads manual pages and Debian wants
# its documentation: at most, without name and time stamp, so that the same
# file gives the same bytes.
find_program(GIF87SUITE_GZIP gzip REQUIRED)

# install_compressed(TARGET DESTINATION FILE...): each FILE (a path) compressed
# into the current build folder by the target TARGET, built by default, and
# installed as FILE.gz into DESTINATION.
function(install_compressed target destination)
  set(compressed "")
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${GIF87SUITE_GZIP} -9n -c ${file} > ${out}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND compressed ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
