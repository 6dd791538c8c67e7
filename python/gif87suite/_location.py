# Where the library of the C interface is: a path relative to this folder
# (set when installed), and the name the loader finds it by.
LIBRARY = ""
LOADER_NAME = "libtolve.so.0"
