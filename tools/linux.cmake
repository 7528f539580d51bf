# The dialog on simulated hardware (demos, screenshots, end-to-end tests); it stays in the
# build tree.
if(BUILD_TESTING)
    add_executable(setup-simulated setup-simulated.cpp)
    target_link_libraries(setup-simulated PRIVATE kvn_program kvn_dx_sim)
    kvn_target(setup-simulated)
endif()

add_library(kvn_report_objects OBJECT setup-probe/report.cpp setup-probe/report.h
    setup-probe/json.cpp setup-probe/json.h setup-probe/platform.h setup-probe/platform_sdl.cpp
    setup-probe/advice_sdl.h setup-probe/write.cpp setup-probe/write.h)
# --write runs the dialog itself (kvn_program) on a form that is never shown.
target_link_libraries(kvn_report_objects PUBLIC kvn_program kvn_probe kvn_dx_common kvn_winapi)
kvn_target(kvn_report_objects)

add_executable(setup-probe setup-probe/main.cpp)
set_target_properties(setup-probe PROPERTIES OUTPUT_NAME korvane-setup-probe)
target_link_libraries(setup-probe PRIVATE kvn_report_objects kvn_dx_sdl)
kvn_target(setup-probe)
