# fixture_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                  [LABELS <labels...>] [TIMEOUT <seconds>])
# Builds one Qt Test executable and registers it with CTest, headless and
# with a time-out, so a hanging dialog can never stall the suite.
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
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FIXTURE_PLUGIN_DIR=${FIXTURE_PLUGIN_DIR};FIXTURE_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};FIXTURE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
