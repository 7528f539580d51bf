# The Windows build's tests (windows/).
add_subdirectory(windows)
