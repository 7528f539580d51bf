# The POSIX file calls.
set(files_source files_posix.cpp)
set(files_libraries "")
