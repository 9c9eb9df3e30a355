# mivaro_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>] [GUI]
#                 [WRAPPER <command...>])
#
# One QtTest executable per test file. The harness in tests/support gives every
# test process a fresh HOME with Documents/, the offscreen platform, a fixed TZ
# and the loopback-only network switch, and fails on unexpected warnings. A WRAPPER
# command runs the test executable (e.g. on a session bus of its own).
function(mivaro_add_test name)
    cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;WRAPPER" ${ARGN})
    if(T_GUI)
        # The offscreen platform's own blocks, which it never frees.
        list(APPEND T_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/offscreenleaks.cpp)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE mivaro_testharness Qt5::Test ${T_LIBS})
    if(T_GUI)
        target_compile_definitions(${name} PRIVATE MIVARO_TEST_GUI=1)
    endif()
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # TZ=UTC stands for a caller's zone that is not the harness's own: the harness
    # replaces it, so that the expected local times hold wherever the suite runs.
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "MIVARO_LOOPBACK_ONLY=1;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TZ=UTC")
endfunction()
