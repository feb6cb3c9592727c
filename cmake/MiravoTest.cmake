# miravo_add_test(NAME tst_x SOURCES a.cpp ... [LIBS ...] [LABELS ...])
# One Qt Test executable registered with CTest, linked with the test support
# library of tests/common. The test command gives every run a fresh HOME and
# XDG folders, so no test touches a real user's files.
function(miravo_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test miravo_test_support ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(MIRAVO_SANITIZE)
    # Sanitized binaries run a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Tests that drive a real window with the keyboard share one X display under
# CTest; only one at a time may hold the keyboard focus (there is no window
# manager to share it), so they take this lock. So does any other test that
# shows a window there: laid over another test's window it takes the focus
# from it and makes it draw again, which a test counting frames sees.
function(miravo_keyboard_test name)
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-keyboard-focus)
endfunction()
