# korvanta_add_test(<area>.<unit> SOURCES <files>... [LIBS <libs>...]
#                   [LOCK <resource>...] [XVFB] [TIMEOUT <s>] [ENV <k=v>...]
#                   [LABELS <label>...] [ARGS <test arguments>...])
# korvanta_add_test(<area>.<name> EXE <area>.<unit> ARGS <test arguments>...)
#   registers another part of an executable already added (its test
#   functions named in ARGS) as a test of its own, so that CTest runs long
#   parts beside each other.
# The label "sanitize" marks the tests that the sanitizer build runs (they only
# mean something under AddressSanitizer).
# One QTest executable per unit, registered with CTest as <area>.<unit>.
# Tests run headless; a QML error printed by any test fails it, and so does a
# connection made by string signature that names no such signal or slot, or a
# string-named invokeMethod that finds no method: such a connection is dead
# and only this message tells.
# Every test executable also gets the command guard: a folder of failing
# stand-ins for sudo, nmcli, mkfs, useradd, mount, … first on PATH.
set(KORVANTA_TEST_GUARD_SOURCE
    "${CMAKE_CURRENT_LIST_DIR}/../tests/support/guard/CommandGuard.cpp")
set(KORVANTA_TEST_FAIL_REGEX
    "ReferenceError|TypeError|Cannot assign|Binding loop detected|QObject::connect: (No such signal|No such slot|Cannot connect)|QMetaObject::invokeMethod: No such method")

function(korvanta_add_test name)
    cmake_parse_arguments(T "XVFB" "TIMEOUT;EXE" "SOURCES;LIBS;LOCK;ENV;LABELS;ARGS" ${ARGN})
    if(T_EXE)
        string(REPLACE "." "_" exe "tst_${T_EXE}")
    else()
        string(REPLACE "." "_" exe "tst_${name}")
        add_executable(${exe} ${T_SOURCES} ${KORVANTA_TEST_GUARD_SOURCE})
        target_link_libraries(${exe} PRIVATE korvanta_test_support korvanta_core
            Qt5::Test Qt5::QuickTest ${T_LIBS})
    endif()
    if(T_XVFB)
        add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x800x24"
                 $<TARGET_FILE:${exe}> ${T_ARGS})
        set(platform "QT_QPA_PLATFORM=xcb")
    else()
        add_test(NAME ${name} COMMAND ${exe} ${T_ARGS})
        set(platform "QT_QPA_PLATFORM=offscreen" "QT_QUICK_BACKEND=software")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # Under AddressSanitizer a test runs several times slower, and beside a
    # full suite slower still: its time-outs, there to catch a hang, grow
    # with it (QtTest's own, a function's 300 s, too).
    if(KORVANTA_FUZZ)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
        if(NOT T_ENV MATCHES "QTEST_FUNCTION_TIMEOUT")
            list(APPEND T_ENV QTEST_FUNCTION_TIMEOUT=900000)
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${platform};QT_LOGGING_RULES=qt.qpa.*=false;${T_ENV}"
        FAIL_REGULAR_EXPRESSION "${KORVANTA_TEST_FAIL_REGEX}"
        TIMEOUT ${T_TIMEOUT})
    if(T_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCK}")
    endif()
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    # A fresh build has no CTest history: its long tests start first only
    # through their COST (KORVANTA_TEST_COSTS: "<name>=<s>" entries).
    string(REPLACE "." "\\." name_re "${name}")
    foreach(entry IN LISTS KORVANTA_TEST_COSTS)
        if(entry MATCHES "^${name_re}=([0-9]+)$")
            set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
        endif()
    endforeach()
endfunction()
