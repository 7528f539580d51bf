# The Win32 file calls, which answer the behaviours of Wine.
set(files_source files_win32.cpp)
set(files_libraries kvn_wine)
