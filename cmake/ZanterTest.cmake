# zanter_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One test executable, run by CTest with the offscreen Qt platform and a
# private settings folder, so tests never touch the user's stored settings.
# No test program declares a Qt object of its own: none runs moc or uic.
function(zanter_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zanter_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZANTER_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    TIMEOUT 600)
endfunction()
