add_library(kvn_report_objects OBJECT setup-probe/report.cpp setup-probe/report.h
    setup-probe/json.cpp setup-probe/json.h setup-probe/platform.h
    setup-probe/platform_win32.cpp setup-probe/write.cpp setup-probe/write.h)
# --write runs the dialog itself (kvn_program) on a form that is never shown; the command line
# is read as wide characters (shell32).
target_link_libraries(kvn_report_objects PUBLIC kvn_program kvn_probe kvn_dx_trace kvn_dx_win32
    shell32)
kvn_target(kvn_report_objects)
# A console program on the system's DirectX.
add_executable(setup-probe setup-probe/main.cpp)
target_link_libraries(setup-probe PRIVATE kvn_report_objects)
kvn_target(setup-probe)
