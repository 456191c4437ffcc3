# How the build keeps the layers apart: every layer is a library of its own whose headers are
# reachable only through an include directory of its own, a view of src/ in the build tree
# holding symbolic links to that layer's directories (or, for platform/, to its own headers
# alone, so that its subdirectories stay with their own libraries). A target sees the headers of
# its own layer and of the layers it links, nothing else: an include pointing up a layer does not
# compile. Each layer's headers are also compiled one by one in a translation unit of their own
# (KC_CHECK_HEADERS), so a header that points up fails even when no source of its layer includes
# it.

set(KC_VIEWS ${CMAKE_BINARY_DIR}/layers)
set(KC_SRC ${CMAKE_SOURCE_DIR}/src)
# Made anew at every configure, so links to moved or removed files never linger.
file(REMOVE_RECURSE ${KC_VIEWS})

# kc_options(TARGET): the options every target of the project is built with.
function(kc_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wpedantic)
  if(KC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KC_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KC_FUZZ)
    # Coverage for the fuzzers in every library they link. Whatever else is linked from code
    # built so (the program, the tests, the benchmarks) takes the coverage's run time with it.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
endfunction()

# kc_options_everywhere(): kc_options on every target this directory defines that compiles
# something, called once at the end so that no target can miss them.
function(kc_options_everywhere)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      kc_options(${target})
    endif()
  endforeach()
endfunction()

# kc_view(TARGET [DIRS dir...] [FILES dir...]): the include directory through which TARGET's
# headers are reached, ${KC_VIEWS}/TARGET/src, as TARGET's public include directory (private for
# a module, which nothing links). DIRS are directories below src/ that belong to TARGET with all
# they hold (linked as a whole); FILES are directories of which only the headers directly inside
# belong to TARGET (linked one by one). Directories that do not exist are skipped. The headers
# are kept in TARGET's property KC_HEADERS for kc_check_headers.
function(kc_view target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DIRS;FILES")
  set(root ${KC_VIEWS}/${target}/src)
  file(MAKE_DIRECTORY ${root})
  set(headers)
  foreach(dir IN LISTS arg_DIRS)
    if(IS_DIRECTORY ${KC_SRC}/${dir})
      get_filename_component(parent ${root}/${dir} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${KC_SRC}/${dir} ${root}/${dir} SYMBOLIC)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${KC_SRC} ${KC_SRC}/${dir}/*.h)
      list(APPEND headers ${found})
    endif()
  endforeach()
  foreach(dir IN LISTS arg_FILES)
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${KC_SRC} ${KC_SRC}/${dir}/*.h)
    if(found)
      file(MAKE_DIRECTORY ${root}/${dir})
      foreach(header IN LISTS found)
        file(CREATE_LINK ${KC_SRC}/${header} ${root}/${header} SYMBOLIC)
      endforeach()
      list(APPEND headers ${found})
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type MATCHES "^(MODULE_LIBRARY|EXECUTABLE)$")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} PROPERTY KC_HEADERS ${headers})
endfunction()

# kc_layer(TARGET [DIRS dir...] [FILES dir...] [EXCLUDE regex] [LINKS lib...]): the static library
# of a layer: the sources of its directories (DIRS with all they hold, FILES only the sources
# directly inside; EXCLUDE leaves out the sources that match), its view (kc_view) and the layers
# it may use (LINKS, public).
function(kc_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "DIRS;FILES;LINKS")
  set(sources)
  foreach(dir IN LISTS arg_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${KC_SRC}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS arg_FILES)
    file(GLOB found CONFIGURE_DEPENDS ${KC_SRC}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  add_library(${target} STATIC ${sources})
  kc_view(${target} DIRS ${arg_DIRS} FILES ${arg_FILES})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
endfunction()

# kc_module(TARGET OUTPUT name SOURCES file... LINKS lib...): a module the program opens at run
# time (kelvcook-NAME.so): it holds its own copy of what it needs of the layers it links, exports
# nothing but its entry points and fails to link if anything is left undefined.
function(kc_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT" "SOURCES;LINKS")
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINKS})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  # clang links the sanitizers' run time into the program alone, and a module takes it from the
  # program when it is loaded: with them its sanitizer symbols are left undefined on purpose.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (KC_SANITIZE OR KC_FUZZ)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${arg_OUTPUT}
    CXX_VISIBILITY_PRESET hidden)
endfunction()

# kc_check_headers(TARGET [LINK lib...]): with KC_CHECK_HEADERS, an object library
# TARGET_headers (built with everything) compiling each of TARGET's headers on its own, seeing
# what TARGET sees. A module cannot be linked: its header check is given TARGET's view and the
# libraries in LINK instead.
function(kc_check_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  get_target_property(headers ${target} KC_HEADERS)
  if(NOT KC_CHECK_HEADERS OR NOT headers)
    return()
  endif()
  set(units)
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "\\.h$" ".cpp" unit ${CMAKE_BINARY_DIR}/header_check/${target}/${header})
    # Written only when its text changes, so a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
    list(APPEND units ${unit})
  endforeach()
  add_library(${target}_headers OBJECT ${units})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY")
    target_include_directories(${target}_headers PRIVATE ${KC_VIEWS}/${target}/src)
    target_link_libraries(${target}_headers PRIVATE ${arg_LINK})
  else()
    target_link_libraries(${target}_headers PRIVATE ${target})
  endif()
endfunction()

# kc_check_placement(): every source and header below src/ lies in a directory that belongs to a
# layer's library (or is main.cpp), so that none is left out of the build or out of every view.
function(kc_check_placement)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${KC_SRC} ${KC_SRC}/*.cpp ${KC_SRC}/*.h)
  set(known "^((core|app|console|menufile|recipe|screens|cli)(/.*)?|platform|platform/printing")
  string(APPEND known "|platform/printing/cups|platform/fetch|platform/serve|platform/html|platform/(frontend|headless|latin|sdl|terminal)(/.*)?)$")
  set(stray)
  foreach(file IN LISTS files)
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT file STREQUAL "main.cpp" AND NOT dir MATCHES "${known}")
      list(APPEND stray src/${file})
    endif()
  endforeach()
  if(stray)
    list(JOIN stray "\n  " stray)
    message(FATAL_ERROR "These files lie in no layer's directory (see cmake/Layers.cmake and "
      "the layer libraries in CMakeLists.txt):\n  ${stray}")
  endif()
endfunction()
