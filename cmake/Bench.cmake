# The benchmarks: Google Benchmark programs (bench/*_bench.cpp with BENCHMARK_MAIN), programs of
# their own that count bytes or time whole processes, and shell scripts. Each also runs once in
# CTest (label bench) at a tiny size, so that none can rot: the run passes when the benchmark
# runs and gives its figures; its goals and timings do not count there. scripts/bench.sh runs
# them at full size.

find_package(benchmark QUIET)
file(GLOB KC_BENCHES CONFIGURE_DEPENDS bench/*_bench.cpp)
if(NOT KC_FRONTENDS)
  list(FILTER KC_BENCHES EXCLUDE REGEX "/(sdl|terminal|window|idle|startup)_[^/]*\\.cpp$")
else()
  # The whole-process benchmarks keep the terminal's screen with libvterm and look at the
  # window through Xlib.
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
  find_package(X11 QUIET)
endif()

# The tiny run of a Google Benchmark program: its smallest sizes only (a filter on the names;
# all of them when it has no entry here), each timed for a moment.
set(KC_BENCH_TINY_FILTER_menufile_bench "/1000(/|$)")
set(KC_BENCH_TINY_FILTER_append_bench "/1000(/|$)")
set(KC_BENCH_TINY_FILTER_scaler_bench "/640/480$")

# kc_bench_test(NAME COMMAND...): the tiny run NAME, environment KC_BENCH_TINY=1.
function(kc_bench_test name)
  add_test(NAME bench_${name} COMMAND ${ARGN})
  set_tests_properties(bench_${name} PROPERTIES LABELS bench TIMEOUT 120
    ENVIRONMENT KC_BENCH_TINY=1)
endfunction()

if(benchmark_FOUND)
  foreach(bench_source ${KC_BENCHES})
    get_filename_component(bench_name ${bench_source} NAME_WE)
    string(REGEX REPLACE "_bench$" "" short_name ${bench_name})
    if(bench_name MATCHES "^(idle|startup)_bench$")
      if(TARGET PkgConfig::VTERM AND X11_FOUND)
        add_executable(${bench_name} ${bench_source})
        target_link_libraries(${bench_name} PRIVATE PkgConfig::VTERM X11::X11 util Threads::Threads)
        add_dependencies(${bench_name} kelvcook)
        if(bench_name STREQUAL "startup_bench")
          # The floor under the terminal's start: a bare ncursesw program filling the screen.
          add_executable(terminal_floor bench/terminal_floor.cpp)
          target_link_libraries(terminal_floor PRIVATE PkgConfig::NCURSESW)
          add_dependencies(startup_bench terminal_floor)
        endif()
        kc_bench_test(${short_name} ${bench_name} $<TARGET_FILE:kelvcook>)
        # Windows under an Xvfb of their own and programs in pseudo-terminals, all watched
        # against the clock: on their own, so that the other tests do not slow them.
        set_tests_properties(bench_${short_name} PROPERTIES RUN_SERIAL TRUE)
      endif()
      continue()
    endif()
    add_executable(${bench_name} ${bench_source})
    target_link_libraries(${bench_name} PRIVATE kc_all_layers ${KC_FRONTEND_LIBS}
      benchmark::benchmark)
    file(STRINGS ${bench_source} google_main REGEX "^BENCHMARK_MAIN\\(\\);")
    if(google_main)
      set(filter ".")
      if(DEFINED KC_BENCH_TINY_FILTER_${bench_name})
        set(filter "${KC_BENCH_TINY_FILTER_${bench_name}}")
      endif()
      kc_bench_test(${short_name} ${bench_name} --benchmark_filter=${filter}
        --benchmark_min_time=0.01)
      # A benchmark that stopped with an error, or a filter that matches none, still exits 0.
      set_tests_properties(bench_${short_name} PROPERTIES
        FAIL_REGULAR_EXPRESSION "ERROR OCCURRED;Failed to match any benchmarks")
    else()
      kc_bench_test(${short_name} ${bench_name})
    endif()
  endforeach()
endif()

# kelvcook serve under load runs the program and its serve module beside python3 -m http.server.
if(TARGET serve_bench)
  add_dependencies(serve_bench kelvcook kc_serve)
  set_tests_properties(bench_serve PROPERTIES RUN_SERIAL TRUE)
endif()

# The commands on a large menu file, and xterm showing the terminal's sixel picture.
kc_bench_test(commands bash ${CMAKE_SOURCE_DIR}/bench/commands.sh $<TARGET_FILE:kelvcook>)
if(TARGET terminal_graphics_bench)
  kc_bench_test(xterm_picture bash ${CMAKE_SOURCE_DIR}/bench/xterm_picture.sh
    $<TARGET_FILE:terminal_graphics_bench>)
endif()
