# Every test carries labels; CI and developers pick tests with `ctest -L` / `-LE`:
#   unit             toolkit-free unit tests
#   tool             the headless tool run as a program
#   window           Qt widgets: the dialogs and the main window
#   webengine        starts Qt WebEngine, whose Chromium no sanitizer instruments
#   threads          threads meet: the fast scan's workers, the decoders, a collection's dumps, the window's scan worker
#   faults           fault tests: bad dumps, bad configuration, the tool and the window under load
#   fuzz-seeds       the fuzz targets replaying their seeds
#   exhausts-memory  runs the scan out of memory (AddressSanitizer's allocator cannot take part)
# `cmake --build B --target tests-<label>` builds what the tests of that label run;
# `tests-without-webengine` builds every test program that does not start Qt WebEngine.

# Every test keeps its cached files (gzip checkpoints) in the build tree, never in the user's
# ~/.cache; a test that needs an empty or a broken cache makes its own folder.
set(TARNWICK_TEST_CACHE "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")

# Labels for tests made by add_test; `TARGETS` are the programs they run.
function(tarnwick_label_tests)
  cmake_parse_arguments(arg "" "" "TESTS;LABELS;TARGETS" ${ARGN})
  set_tests_properties(${arg_TESTS} PROPERTIES LABELS "${arg_LABELS}")
  set_property(TEST ${arg_TESTS} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${TARNWICK_TEST_CACHE}")
  foreach(target ${arg_TARGETS})
    set_property(TARGET ${target} APPEND PROPERTY TARNWICK_TEST_LABELS ${arg_LABELS})
    set_property(GLOBAL APPEND PROPERTY TARNWICK_TEST_TARGETS ${target})
  endforeach()
endfunction()

# gtest_discover_tests with labels: tarnwick_discover_tests(TARGET "label;label" ARGS...). The
# labels are set once the tests are known, because gtest_discover_tests flattens a list given as a
# property. The list is named after the target and counted per target, as gtest_discover_tests
# names its files: a discovery added to one program leaves the names (written when each program
# is linked) of every other one as they were.
function(tarnwick_discover_tests target labels)
  get_property(count TARGET ${target} PROPERTY TARNWICK_DISCOVER_COUNT)
  math(EXPR count "0${count} + 1")
  set_property(TARGET ${target} PROPERTY TARNWICK_DISCOVER_COUNT ${count})
  set(list tarnwick_discovered_${target}_${count})
  gtest_discover_tests(${target} TEST_LIST ${list} ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list}_labels.cmake)
  # The script replaces the tests' ENVIRONMENT_MODIFICATION, so it carries the one given here too.
  set(environment "${TARNWICK_TEST_CACHE}")
  list(FIND ARGN ENVIRONMENT_MODIFICATION at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET ARGN ${at} given)
    set(environment "${given};${TARNWICK_TEST_CACHE}")
  endif()
  file(WRITE ${script}
       "if(${list})\n"
       "  set_tests_properties(\${${list}} PROPERTIES LABELS \"${labels}\"\n"
       "                      ENVIRONMENT_MODIFICATION \"${environment}\")\n"
       "else()\n"
       "  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS \"${labels}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  set_property(TARGET ${target} APPEND PROPERTY TARNWICK_TEST_LABELS ${labels})
  set_property(GLOBAL APPEND PROPERTY TARNWICK_TEST_TARGETS ${target})
endfunction()

# The tests-<label> build targets; called once every test is declared.
function(tarnwick_label_targets)
  get_property(targets GLOBAL PROPERTY TARNWICK_TEST_TARGETS)
  list(REMOVE_DUPLICATES targets)
  add_custom_target(tests-without-webengine)
  foreach(target ${targets})
    get_target_property(labels ${target} TARNWICK_TEST_LABELS)
    list(REMOVE_DUPLICATES labels)
    foreach(label ${labels})
      if(NOT TARGET tests-${label})
        add_custom_target(tests-${label})
      endif()
      add_dependencies(tests-${label} ${target})
    endforeach()
    if(NOT "webengine" IN_LIST labels)
      add_dependencies(tests-without-webengine ${target})
    endif()
  endforeach()
endfunction()
