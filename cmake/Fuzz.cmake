# The libFuzzer targets (fuzz/*_fuzz.cpp), built with clang; every library they link is built
# with the fuzzers' coverage (kc_options).
file(GLOB KC_FUZZERS CONFIGURE_DEPENDS fuzz/*_fuzz.cpp)
foreach(fuzz_source ${KC_FUZZERS})
  get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
  add_executable(${fuzz_name} ${fuzz_source})
  target_compile_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${fuzz_name} PRIVATE kc_all_layers)
  target_include_directories(${fuzz_name} PRIVATE tests)
endforeach()
# The front ends' parsers of outside bytes, built into their own targets (the fuzz build has no
# front ends): the terminal key decoder and the PSF font parser.
if(TARGET terminal_keys_fuzz)
  pkg_check_modules(KC_FUZZ_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
  target_sources(terminal_keys_fuzz PRIVATE src/platform/terminal/TerminalKeys.cpp)
  target_link_libraries(terminal_keys_fuzz PRIVATE PkgConfig::KC_FUZZ_NCURSESW)
endif()
if(TARGET psf_font_fuzz)
  target_sources(psf_font_fuzz PRIVATE src/platform/sdl/PsfFont.cpp)
  target_link_libraries(psf_font_fuzz PRIVATE z)
endif()
