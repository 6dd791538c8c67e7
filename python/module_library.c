/* The Python module's library is the static libraries' objects, linked in
 * whole; this file only gives its target a source of its own. */
typedef int gif87suite_python_library;
