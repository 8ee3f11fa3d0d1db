# Declaring the deliverables and their tests: one call each.

# pictavo_module(<target> KIND <dll|plug|app|exe|tool> [INSTALL] SOURCES ... [LIBS ...] [INCLUDE ...]
#                [OUTPUT_NAME <name>])
#   dll    shared library in app/dll         (libraries such as TavoData)
#   plug   shared library in app/PlugDll     (plug-in modules)
#   app    shared library in the app folder  (filter modules, the codec engine)
#   exe    executable in the app folder      (the launcher, the headless tools)
# Run paths are $ORIGIN-relative so the application folder can be moved as a whole.
# `cmake --install` puts the libraries and modules into <prefix>/lib/pictavo, laid out as the
# application folder; an executable is installed (into <prefix>/bin, its run path pointing at
# <prefix>/lib/pictavo) only when it says INSTALL, so that developers' tools stay in the build.
function(pictavo_module target)
  cmake_parse_arguments(M "INSTALL" "KIND;OUTPUT_NAME" "SOURCES;LIBS;INCLUDE" ${ARGN})
  if(M_KIND STREQUAL "dll")
    add_library(${target} SHARED ${M_SOURCES})
    set(dir ${PICTAVO_DLL_DIR})
    set(rpath "$ORIGIN:$ORIGIN/..")
  elseif(M_KIND STREQUAL "plug")
    add_library(${target} SHARED ${M_SOURCES})
    set(dir ${PICTAVO_PLUG_DIR})
    set(rpath "$ORIGIN/../dll:$ORIGIN/..")
  elseif(M_KIND STREQUAL "app")
    add_library(${target} SHARED ${M_SOURCES})
    set(dir ${PICTAVO_APP_DIR})
    set(rpath "$ORIGIN:$ORIGIN/dll")
  elseif(M_KIND STREQUAL "exe")
    add_executable(${target} ${M_SOURCES})
    set(dir ${PICTAVO_APP_DIR})
    set(rpath "$ORIGIN:$ORIGIN/dll")
  else()
    message(FATAL_ERROR "pictavo_module(${target}): unknown KIND '${M_KIND}'")
  endif()
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${rpath}")
  # Installed libraries keep the application folder's layout (and so their run paths) under
  # lib/pictavo; an installed executable in bin/ reaches it through its own run path.
  if(M_KIND STREQUAL "exe")
    if(M_INSTALL)
      set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH OFF
        BUILD_RPATH "${rpath}"
        INSTALL_RPATH "$ORIGIN/../${PICTAVO_INSTALL_APP_DIR}:$ORIGIN/../${PICTAVO_INSTALL_APP_DIR}/dll")
      install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  else()
    file(RELATIVE_PATH sub ${PICTAVO_APP_DIR} ${dir})
    install(TARGETS ${target} LIBRARY DESTINATION ${PICTAVO_INSTALL_APP_DIR}/${sub}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(M_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
  if(M_LIBS)
    target_link_libraries(${target} PRIVATE ${M_LIBS})
  endif()
  if(M_INCLUDE)
    target_include_directories(${target} PUBLIC ${M_INCLUDE})
  endif()
endfunction()

# pictavo_test(<target> SOURCES ... [LIBS ...] [GUI] [NO_SANITIZE] [DEPENDS targets...]
#              [TIMEOUT seconds])
# A GoogleTest program in build/tests, run by CTest. Tests marked NO_SANITIZE are left out of the
# sanitizer configurations; tests marked GUI (label "gui") too, unless PICTAVO_SANITIZE_GUI builds
# them under AddressSanitizer. DEPENDS names modules the test loads at run time.
# The tests of the threaded libraries (media graph, editing services, renderers, filters, engine,
# clip settings) carry the label "threaded"; the ThreadSanitizer configuration builds and runs only
# those.
function(pictavo_test target)
  cmake_parse_arguments(T "GUI;NO_SANITIZE" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT PICTAVO_BUILD_TESTS)
    return()
  endif()
  if((PICTAVO_SANITIZE OR PICTAVO_SANITIZE_THREAD) AND T_NO_SANITIZE)
    return()
  endif()
  if(T_GUI AND (PICTAVO_SANITIZE_THREAD OR (PICTAVO_SANITIZE AND NOT PICTAVO_SANITIZE_GUI)))
    return()
  endif()
  set(threaded OFF)
  file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(here MATCHES "^(platform/(graph|editing|renderers)|filters|engine|settings)(/|$)")
    set(threaded ON)
  endif()
  if(PICTAVO_SANITIZE_THREAD AND NOT threaded)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${target} PRIVATE
    PICTAVO_APP_DIR="${PICTAVO_APP_DIR}"
    PICTAVO_TEST_DIR="${PICTAVO_TEST_DIR}"
    PICTAVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PICTAVO_TEST_DIR})
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${PICTAVO_TEST_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(home ${CMAKE_BINARY_DIR}/test-home/${target})
  set(labels unit)
  if(T_GUI)
    set(labels gui)
  endif()
  if(threaded)
    list(APPEND labels threaded)
    set_property(GLOBAL APPEND PROPERTY PICTAVO_THREADED_TESTS ${target})
  endif()
  set_tests_properties(${target} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_STATE_HOME=${home}/state;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
endfunction()

# pictavo_test_module(<target> SOURCES ... [LIBS ...] [DIR <dir>] [OUTPUT_NAME <name>])
# A shared module built only for the tests, placed in build/tests/<dir>.
function(pictavo_test_module target)
  cmake_parse_arguments(T "" "DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT PICTAVO_BUILD_TESTS)
    return()
  endif()
  add_library(${target} SHARED ${T_SOURCES})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PICTAVO_TEST_DIR}/${T_DIR})
  if(T_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${T_OUTPUT_NAME} PREFIX "" SUFFIX "")
  endif()
  if(T_LIBS)
    target_link_libraries(${target} PRIVATE ${T_LIBS})
  endif()
endfunction()
