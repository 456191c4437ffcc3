# The tests, each with a label for what it covers (ctest -L LABEL):
#   unit      tests/unit/** and the checks of the layers
#   scenario  tests/scenarios: the whole program on the headless platform
#   cli       tests/cli, and the real binary's commands (e2e_commands)
#   e2e       tests/e2e: the real binary in a window under Xvfb and in a terminal in tmux
#   install   the installed files (cmake/Install.cmake); package: the Debian package (ci only)
#   bench     every benchmark once at a tiny size (cmake/Bench.cmake)

# Every tests/**/*_test.cpp is its own GoogleTest program, so one broken test file does not keep
# the others from building. Its label is its directory below tests/.
if(KC_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB KC_TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
  add_library(kc_test_support STATIC ${KC_TEST_SUPPORT} tests/support/TestSupport.h)
  target_include_directories(kc_test_support PUBLIC tests)
  target_compile_definitions(kc_test_support PRIVATE KC_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(kc_test_support PUBLIC kc_all_layers GTest::gtest GTest::gmock)
  # Stand-ins for a module, for the module loader's test, each in a directory of its own under
  # the same file name: one of the version the test asks for, one of another version, one of none.
  set(KC_FAKE_MODULES)
  foreach(build current:1:7 stale:2:6 unversioned:3)
    string(REPLACE ":" ";" fields ${build})
    list(GET fields 0 kind)
    list(GET fields 1 number)
    list(LENGTH fields field_count)
    add_library(kc_fake_module_${kind} MODULE tests/support/modules/FakeModule.cpp)
    target_include_directories(kc_fake_module_${kind} PRIVATE src)
    target_compile_definitions(kc_fake_module_${kind} PRIVATE KC_FAKE_MODULE_BUILD=${number})
    if(field_count EQUAL 3)
      list(GET fields 2 version)
      target_compile_definitions(kc_fake_module_${kind} PRIVATE KC_FAKE_MODULE_VERSION=${version})
    endif()
    set_target_properties(kc_fake_module_${kind} PROPERTIES PREFIX "" OUTPUT_NAME kelvcook-fake
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-modules/${kind} CXX_VISIBILITY_PRESET hidden)
    list(APPEND KC_FAKE_MODULES kc_fake_module_${kind})
  endforeach()
  file(GLOB_RECURSE KC_TESTS CONFIGURE_DEPENDS tests/*_test.cpp)
  if(NOT KC_FRONTENDS)
    # Tests of the window and terminal pieces need SDL and ncurses.
    list(FILTER KC_TESTS EXCLUDE REGEX "/(sdl|terminal|psf|pictures)(_[^/]*)?_test\\.cpp$")
    list(FILTER KC_TESTS EXCLUDE REGEX "/tests/(.*/)?(sdl|terminal|pictures)/")
  endif()
  foreach(test_source ${KC_TESTS})
    get_filename_component(test_name ${test_source} NAME_WE)
    file(RELATIVE_PATH test_path ${CMAKE_SOURCE_DIR}/tests ${test_source})
    string(REGEX REPLACE "/.*" "" test_label ${test_path})
    if(test_label STREQUAL "scenarios")
      set(test_label scenario)
    endif()
    add_executable(${test_name} ${test_source})
    target_link_libraries(${test_name} PRIVATE kc_test_support ${KC_FRONTEND_LIBS}
      GTest::gtest_main)
    add_dependencies(${test_name} kc_cups kc_fetch kc_serve)
    if(test_name STREQUAL "print_service_test")
      # Sets the client library's server for each case; the module uses the same library.
      target_link_libraries(${test_name} PRIVATE Cups::Cups)
    endif()
    if(test_name STREQUAL "module_loader_test")
      add_dependencies(${test_name} ${KC_FAKE_MODULES})
      foreach(module kc_window kc_terminal_module)
        if(TARGET ${module})
          add_dependencies(${test_name} ${module})
        endif()
      endforeach()
    endif()
    if(test_name STREQUAL "cli_standard_output_test")
      # Runs the real binary with its standard output full, closed or a broken pipe.
      add_dependencies(${test_name} kelvcook)
    endif()
    if(test_name MATCHES "^pictures_")
      target_link_libraries(${test_name} PRIVATE kc_pictures)
    endif()
    target_compile_definitions(${test_name} PRIVATE
      KC_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KC_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # NO_PRETTY_VALUES: parameterised tests are named by their own names, not by a dump of the
    # value.
    gtest_discover_tests(${test_name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 LABELS ${test_label})
  endforeach()
endif()

# No include points up a layer (with the finer rules the libraries cannot express), and the
# program links none of its modules' libraries.
add_test(NAME layers
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/check_layers.sh ${CMAKE_SOURCE_DIR}/src)
add_test(NAME program_libraries
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/program_libraries.sh ${CMAKE_BINARY_DIR})
# clang-tidy's header filter takes in the tree's headers only, also from a clone below ~/src.
add_test(NAME tidy_paths COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/tidy_paths.sh)
set_tests_properties(layers program_libraries tidy_paths PROPERTIES LABELS "unit;layers")

# End-to-end tests of the real binary (Xvfb, tmux): shell scripts run by CTest.
if(KC_FRONTENDS)
  file(GLOB KC_E2E CONFIGURE_DEPENDS tests/e2e/*.sh)
  foreach(script ${KC_E2E})
    get_filename_component(e2e_name ${script} NAME_WE)
    add_test(NAME e2e_${e2e_name} COMMAND bash ${script} $<TARGET_FILE:kelvcook>)
    set(e2e_labels e2e)
    if(e2e_name STREQUAL "commands")
      list(APPEND e2e_labels cli)
    endif()
    set_tests_properties(e2e_${e2e_name} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
      LABELS "${e2e_labels}")
  endforeach()
endif()
