# Helpers shared by every folder of the project.

# kelvo_layers(<prefix> <layers...>)
# Libraries in layers, lowest first; the names of one layer are joined by commas. Records each
# name's layer as the global property <prefix>_LEVEL_<name>.
function(kelvo_layers prefix)
  set(level 0)
  foreach(layer IN LISTS ARGN)
    string(REPLACE "," ";" names "${layer}")
    foreach(name IN LISTS names)
      set_property(GLOBAL PROPERTY ${prefix}_LEVEL_${name} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
  endforeach()
endfunction()

# kelvo_layer_links(<prefix> <what> <name> <below-var> <deps...>)
# Refuses, at configure time, a link from <name> to a dependency that is not of a lower layer (or
# of none); sets <below-var> to the dependencies and all that is below them, and records that as
# the global property <prefix>_BELOW_<name>.
function(kelvo_layer_links prefix what name below_var)
  get_property(own_level GLOBAL PROPERTY ${prefix}_LEVEL_${name})
  if(own_level STREQUAL "")
    message(FATAL_ERROR "${what} ${name} is in no layer")
  endif()
  set(below)
  foreach(dep IN LISTS ARGN)
    get_property(dep_level GLOBAL PROPERTY ${prefix}_LEVEL_${dep})
    if(dep_level STREQUAL "" OR NOT dep_level LESS own_level)
      message(FATAL_ERROR "${what} ${name} links ${dep}, which is not below it")
    endif()
    get_property(dep_below GLOBAL PROPERTY ${prefix}_BELOW_${dep})
    list(APPEND below ${dep} ${dep_below})
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY ${prefix}_BELOW_${name} ${below})
  set(${below_var} ${below} PARENT_SCOPE)
endfunction()

# kelvo_stage_files(DEST <box path> TARGET <name> [CONFIG] FILES <files...>)
# Copies data files the suite ships into the staging tree at the given box path. CONFIG marks
# them as configuration files: files the user or the suite edits on the box (menus, actions,
# lists), which an install puts in place only where the box has none, as a package upgrade does.
# Their box paths are gathered in the KELVO_CONFIG_FILES property of the target kelvo_stage.
function(kelvo_stage_files)
  cmake_parse_arguments(ARG "CONFIG" "DEST;TARGET" "FILES" ${ARGN})
  set(outputs)
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(name "${f}" NAME)
    set(out "${KELVO_STAGE_DIR}/${ARG_DEST}/${name}")
    if(ARG_CONFIG)
      set_property(TARGET kelvo_stage APPEND PROPERTY KELVO_CONFIG_FILES "${ARG_DEST}/${name}")
    endif()
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/${f}" "${out}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${f}" VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${outputs})
  add_dependencies(kelvo_stage ${ARG_TARGET})
endfunction()

# kelvo_catalogues(DOMAIN <domain> DEST <locale folder box path> TARGET <name> PO <po files...>)
# Compiles gettext sources <lang>.po into DEST/<lang>/LC_MESSAGES/<domain>.mo in the staging tree.
function(kelvo_catalogues)
  cmake_parse_arguments(ARG "" "DOMAIN;DEST;TARGET" "PO" ${ARGN})
  set(outputs)
  foreach(po IN LISTS ARG_PO)
    get_filename_component(lang "${po}" NAME_WE)
    set(out "${KELVO_STAGE_DIR}/${ARG_DEST}/${lang}/LC_MESSAGES/${ARG_DOMAIN}.mo")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${KELVO_STAGE_DIR}/${ARG_DEST}/${lang}/LC_MESSAGES"
      COMMAND ${MSGFMT} --check -o "${out}" "${CMAKE_CURRENT_SOURCE_DIR}/${po}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${po}" VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${outputs})
  add_dependencies(kelvo_stage ${ARG_TARGET})
endfunction()

# The time-out of every CTest test, in seconds, so that however a test is run (scripts/test, a
# plain ctest, ctest -R ... -V) a test that hangs is ended. The longest test takes about 7 s in
# the release build; the sanitizer build (-O0, ASan and UBSan, Python's allocator off) runs tests
# some ten to twenty times slower, and a loaded two-core machine two or three times slower again:
# 600 s leaves twice that, and still ends a hang within minutes. Every test has it (the test
# TestsHaveATimeOut checks): a GoogleTest program through kelvo_test, any other through
# kelvo_add_test. A GoogleTest program not built (a build of some targets only) is listed by
# CTest as one placeholder, "<name>_NOT_BUILT", which CMake's discovery adds without these
# properties: the check names it as a program not built, not as a test without a time-out.
set(KELVO_TEST_TIMEOUT 600 CACHE STRING "Time-out of every test, in seconds")

# kelvo_test(<name> SOURCES <files...> [LIBS <libs...>] [LOCK <resource>] [PREFIX <prefix>])
# A GoogleTest program; every test in it becomes one CTest test, with the time-out
# KELVO_TEST_TIMEOUT, its name after PREFIX (a program that runs tests of another again, built
# otherwise). Tests that share a LOCK never run at the same time (e.g. those using kelvobox's
# default root).
function(kelvo_test name)
  cmake_parse_arguments(ARG "" "LOCK;PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kelvo_testsupport ${ARG_LIBS})
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES ENVIRONMENT "KELVO_STAGE_DIR=${KELVO_STAGE_DIR}" TIMEOUT ${KELVO_TEST_TIMEOUT} ${lock})
  add_dependencies(${name} kelvo_stage)
endfunction()

# kelvo_add_test(NAME <name> COMMAND <command...> [<other add_test arguments>])
# add_test, with the time-out KELVO_TEST_TIMEOUT.
function(kelvo_add_test)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  add_test(${ARGN})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${KELVO_TEST_TIMEOUT})
endfunction()

# kelvo_bindings_for_size(<targets...>)
# The binding files of these targets are compiled for size in an optimised build: binding code
# runs once, as its module is made at start, so its size (what a start loads and keeps in memory)
# counts, not its speed; the C++ it calls keeps the build's optimisation. The binding files of a
# target become an object library of their own (<target>_bindings, -Os, its objects archived into
# the target), compiled in unity batches of up to 8 files: each unit that includes pybind11 costs
# seconds of parsing and of generating pybind11's own code before its first line, so fewer units
# build much faster. The binding files of one target therefore keep their file-local names
# distinct. (GCC takes a type of an anonymous namespace used in a class of another file of the
# batch for one a header gives out, -Wsubobject-linkage: not so in a batch.)
function(kelvo_bindings_for_size)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(bindings)
    set(rest)
    foreach(s IN LISTS sources)
      if(s MATCHES "bindings\\.cpp$")
        if(NOT IS_ABSOLUTE "${s}")
          set(s "${dir}/${s}")
        endif()
        list(APPEND bindings "${s}")
      else()
        list(APPEND rest "${s}")
      endif()
    endforeach()
    if(NOT bindings)
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${rest})
    add_library(${target}_bindings OBJECT ${bindings})
    # What the target's own sources are compiled with: its include folders, definitions and the
    # usage requirements of what it links.
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
      get_target_property(value ${target} ${property})
      if(value)
        set_property(TARGET ${target}_bindings PROPERTY ${property} ${value})
      endif()
    endforeach()
    target_compile_options(${target}_bindings PRIVATE -Os)
    set_target_properties(${target}_bindings PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target}_bindings PRIVATE -Wno-subobject-linkage)
    endif()
    # Generated headers of the target (its frozen Python) are made before the binding files.
    if(TARGET ${target}_generated)
      add_dependencies(${target}_bindings ${target}_generated)
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_bindings>)
  endforeach()
endfunction()

# kelvo_sources_in_batches(<targets...>)
# The sources of these targets (those kelvo_bindings_for_size leaves them: no binding file) are
# compiled in unity batches of up to 8 files in an optimised build (as few batches as that
# allows, of even sizes), at the build's optimisation. Many of them talk to Python, and a unit
# that includes pybind11 costs seconds of parsing and of generating pybind11's own code before
# its first line, whatever its own size: a batch pays that once. The sources of one target
# therefore keep their file-local names distinct, name another namespace's functions by it (a
# `using namespace` outside a function would reach the next files of the batch) and undefine at
# their end a macro they define for themselves. Sources made in the build folder (the frozen
# Python) are compiled alone, as is a source its folder marks SKIP_UNITY_BUILD_INCLUSION (one
# that needs a system header's macros). Other builds (the sanitizer build, the fuzz targets)
# compile each file alone, so that their diagnostics name each file, -Wsubobject-linkage
# included (a batch turns that off, for the reason kelvo_bindings_for_size gives).
function(kelvo_sources_in_batches)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    set(count 0)
    foreach(s IN LISTS sources)
      if(s MATCHES "^\\$<" OR NOT s MATCHES "\\.cpp$")
        continue()
      endif()
      get_source_file_property(alone "${s}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(s MATCHES "/frozen\\.cpp$")
        set_source_files_properties("${s}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      elseif(NOT alone)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count LESS 2)
      continue()
    endif()
    math(EXPR batches "(${count} + 7) / 8")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

# kelvo_freeze_python(<target> <header> <files.py...>)
# Compiles Python files (beside the calling CMakeLists.txt) to code objects at build time, as
# CPython freezes its own bootstrap, so that no parser or compiler runs for them at start. Each
# file becomes an e2::python::EmbeddedSource in namespace e2::python::frozen, named after it
# (config_list.py: frozen::kConfigList), compiled into <target> and declared in the generated
# <header> (the path its sources include, "e2/gui/frozen.hpp"); e2::python::runEmbedded runs it.
# The code's file name, as tracebacks show it, is the file's path in the project. The names are
# one namespace for the whole project: a name given twice is refused.
function(kelvo_freeze_python target header)
  set(script "${PROJECT_SOURCE_DIR}/cmake/freeze_python.py")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/frozen_${target}")
  set(files)
  foreach(f IN LISTS ARGN)
    get_filename_component(f "${f}" ABSOLUTE)
    get_filename_component(stem "${f}" NAME_WE)
    get_property(owner GLOBAL PROPERTY KELVO_FROZEN_${stem})
    if(owner)
      message(FATAL_ERROR "kelvo_freeze_python: ${f}: ${owner} already gives the name of ${stem}.py")
    endif()
    set_property(GLOBAL PROPERTY KELVO_FROZEN_${stem} "${f}")
    list(APPEND files "${f}")
  endforeach()
  add_custom_command(OUTPUT "${out}/include/${header}" "${out}/frozen.cpp"
    COMMAND ${Python3_EXECUTABLE} "${script}" "${out}/include/${header}" "${out}/frozen.cpp" "${header}"
            "${PROJECT_SOURCE_DIR}" ${files}
    DEPENDS "${script}" ${files} "${Python3_EXECUTABLE}"
    COMMENT "Compiling the Python of ${target}" VERBATIM)
  target_sources(${target} PRIVATE "${out}/include/${header}" "${out}/frozen.cpp")
  target_include_directories(${target} PRIVATE "${out}/include")
  # For sources of the target compiled elsewhere (kelvo_bindings_for_size).
  add_custom_target(${target}_generated DEPENDS "${out}/include/${header}" "${out}/frozen.cpp")
endfunction()
