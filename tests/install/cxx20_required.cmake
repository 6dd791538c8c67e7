# cmake -P script: a file that includes gif/gif_file.h, compiled as C++17,
# stops with the headers' line naming -std=c++20 as its first error, and
# compiles as C++20.
set(message "gif87suite's headers need C++20: compile with -std=c++20 (or newer)")
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/includes_gif_file.cpp "#include \"gif/gif_file.h\"\n")

function(compile standard)
  execute_process(COMMAND ${COMPILER} -std=${standard} -fsyntax-only -I${INCLUDE}
      ${WORK}/includes_gif_file.cpp
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

compile(c++17)
if(rc EQUAL 0)
  message(FATAL_ERROR "gif/gif_file.h compiled as C++17")
endif()
string(REGEX MATCH "[^\n]*error:[^\n]*" first "${out}")
string(FIND "${first}" "${message}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "as C++17 the first error is not the headers' own:\n${first}\n\n${out}")
endif()

compile(c++20)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gif/gif_file.h did not compile as C++20:\n${out}")
endif()
