# fixture_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                  [LABELS <labels...>] [TIMEOUT <seconds>])
# Builds one Qt Test executable and registers it with CTest, headless and
# with a time-out, so a hanging dialog can never stall the suite.
# Each suite gets its own application data folder (XDG_DATA_HOME): the
# viewers it starts keep their run journals there, apart from the suites
# that run at the same time.
function(fixture_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test fixturetestsupport ${T_LIBS})
    target_compile_options(${T_NAME} PRIVATE ${FIXTURE_WARNINGS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FIXTURE_PLUGIN_DIR=${FIXTURE_PLUGIN_DIR};FIXTURE_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};FIXTURE_SOURCE_DIR=${PROJECT_SOURCE_DIR};XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.data")
endfunction()

# fixture_add_parts(<folder>...)
# Adds the listed sub-folders. A folder with its own CMakeLists.txt that is
# not listed stops the configuration, so a new suite is never left out.
function(fixture_add_parts)
    file(GLOB present LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(file ${present})
        get_filename_component(folder ${file} DIRECTORY)
        if(NOT folder IN_LIST ARGN)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder} has a CMakeLists.txt but is not listed")
        endif()
    endforeach()
    foreach(part ${ARGN})
        add_subdirectory(${part})
    endforeach()
endfunction()
