# Cross-building the Windows program with Debian's MinGW-w64, for the processor that the
# including toolchain file sets in KVN_MINGW_ARCH; the compilers with POSIX threads (GoogleTest
# needs them). Everything is linked statically: the program is one file that needs only
# Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KVN_MINGW_ARCH})
set(KVN_MINGW_TRIPLET ${KVN_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${KVN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KVN_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KVN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
