# Files installed gzip-compressed, as man reads manual pages and Debian wants
# its documentation: at most, without name and time stamp, so that the same
# file gives the same bytes.
find_program(GIF87SUITE_GZIP gzip REQUIRED)

# install_compressed(TARGET DESTINATION FILE... [COMPONENT NAME]): each FILE
# (a path) compressed into the current build folder by the target TARGET,
# built by default, and installed as FILE.gz into DESTINATION, in component
# NAME (else the default one).
function(install_compressed target destination)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "COMPONENT" "")
  set(component ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
  if(ARG_COMPONENT)
    set(component ${ARG_COMPONENT})
  endif()
  set(compressed "")
  foreach(file ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(name ${file} NAME)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${GIF87SUITE_GZIP} -9n -c ${file} > ${out}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND compressed ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component})
endfunction()
