# The 32-bit Windows program. 32-bit programs cannot run on the build machines: this build is
# checked, not run.
set(KVN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
