# Every test runs through CTest. gtest_discover_tests makes each case its own process, so each
# starts from the program-start values of the module-level state.
include(GoogleTest)

# A case that cannot run here (GTEST_SKIP: no root, no mount namespace) is listed by CTest as
# not run, with its reason in the output, instead of passing quietly.
set(KVN_GTEST_SKIPPED "[[]  SKIPPED ]")

# gtest main that sets up Qt (offscreen unless a platform is given) before the tests run.
add_library(kvn_test_main STATIC support/qt_gtest_main.cpp)
target_link_libraries(kvn_test_main PUBLIC GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test)
kvn_target(kvn_test_main)

# Labels (ctest -L): unit, gui (the dialog in process), faults, e2e (built programs), sdl (the
# real backend), desktop (on the desktop test bed).
function(kvn_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kvn_test_main)
    kvn_target(${name})
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}" TIMEOUT 60
            SKIP_REGULAR_EXPRESSION "${KVN_GTEST_SKIPPED}" LABELS "${T_LABELS}")
endfunction()

add_subdirectory(settings)
add_subdirectory(devices)
add_subdirectory(forms)
add_subdirectory(app)
add_subdirectory(e2e)
add_subdirectory(sdl)
add_subdirectory(desktop)
add_subdirectory(fuzz)
add_subdirectory(faults)
add_subdirectory(install)
add_subdirectory(dist)
