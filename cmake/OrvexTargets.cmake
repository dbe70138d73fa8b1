# Helpers shared by every area's CMakeLists.

# The conformance files the tests read in place (a worktree beside the checkout points it there).
set(ORVEX_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH "Conformance test files")

# orvex_add_library(<name> SOURCES ... [DEPS ...])
# A static PIC library named orvex_<name>; headers are included as "area/File.h" from the tree root.
function(orvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(cpp ${ARG_SOURCES})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(orvex_${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    # an area with no sources yet still links, so its dependants can name it
    add_library(orvex_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(orvex_${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(orvex_${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# orvex_add_test(<area> <name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest binary test_<area>_<name>; every TEST is its own CTest entry.
function(orvex_add_test area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  set(target test_${area}_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
      ORVEX_TESTDATA_DIR="${ORVEX_TESTDATA_DIR}"
      ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(labels ${area})
  if(ARG_LABELS)
    list(APPEND labels ${ARG_LABELS})
  endif()
  gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# orvex_add_bench(<area> SOURCES ... [DEPS ...]) -> bench_<area>
function(orvex_add_bench area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${area} ${ARG_SOURCES})
  target_link_libraries(bench_${area} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(bench_${area} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# orvex_glob_sources(<out-var> <dir> [EXCLUDE <subdir>...])
# The .cpp/.h files below <dir>; new files are picked up at the next build.
function(orvex_glob_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER files EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# orvex_add_area_tests(<area> [FOLDER <sub>] DEPS ...): one test binary per
# tests/<area>[/<sub>]/test_*.cpp, sharing the helpers (any other .cpp) of that folder. The tests
# of a subfolder share the area folder's helpers too (included by bare name).
function(orvex_add_area_tests area)
  cmake_parse_arguments(ARG "" "FOLDER" "DEPS;LABELS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/tests/${area})
  set(helper_dirs ${dir})
  if(ARG_FOLDER)
    set(dir ${dir}/${ARG_FOLDER})
    list(APPEND helper_dirs ${dir})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  set(helpers)
  foreach(helper_dir ${helper_dirs})
    file(GLOB found CONFIGURE_DEPENDS ${helper_dir}/*.cpp ${helper_dir}/*.h)
    list(APPEND helpers ${found})
  endforeach()
  list(FILTER helpers EXCLUDE REGEX "/test_[^/]*\\.cpp$")
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    orvex_add_test(${area} ${stem} SOURCES ${t} ${helpers} DEPS ${ARG_DEPS} LABELS ${ARG_LABELS})
    if(ARG_FOLDER)
      target_include_directories(test_${area}_${stem} PRIVATE ${PROJECT_SOURCE_DIR}/tests/${area})
    endif()
  endforeach()
endfunction()

# orvex_forbid_links(<target> <forbidden>...)
# Fails the configure step when a forbidden target is among everything <target> links, directly
# or through the libraries it links (a widget-free library must stay widget-free).
function(orvex_forbid_links target)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    if(links)
      foreach(link ${links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(link IN_LIST ARGN)
          message(FATAL_ERROR "${target} links ${link} (through ${current}), which it must not")
        endif()
        list(APPEND pending ${link})
      endforeach()
    endif()
  endwhile()
endfunction()

# Compiles the .ts catalogues (ARGN) with lrelease into out_dir and builds them, by the .qrc
# template, into a C++ resource source named `name`, whose path is returned in out_var.
function(orvex_catalogue_resource out_var name qrc_template out_dir)
  set(qm_files)
  foreach(ts ${ARGN})
    get_filename_component(stem ${ts} NAME_WE)
    set(qm ${out_dir}/${stem}.qm)
    add_custom_command(OUTPUT ${qm}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
                       COMMAND ${ORVEX_LRELEASE} -silent ${ts} -qm ${qm}
                       DEPENDS ${ts} VERBATIM)
    list(APPEND qm_files ${qm})
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
  configure_file(${qrc_template} ${qrc} @ONLY)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_${name}.cpp)
  add_custom_command(OUTPUT ${cpp}
                     COMMAND Qt5::rcc --name ${name} -o ${cpp} ${qrc}
                     DEPENDS ${qrc} ${qm_files} VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES SKIP_AUTOGEN ON GENERATED ON)
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()
