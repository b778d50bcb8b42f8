# The host contract: the host's headers and its two libraries, `libplugin`
# and `libviewer`. The plug-in links only the targets host::plugin and
# host::viewer. By default our stand-in host (host/) provides them; with
# FIXTURE_HOST_SDK=<prefix> they are a host SDK installed at that prefix,
# and only the plug-in is built.
#
# Install layout of the stand-in's SDK (component host-sdk), which is also
# where a host SDK is looked for:
#   <prefix>/include/testfixture-host/*.h
#   <prefix>/lib/testfixture/libplugin.so, libviewer.so
set(FIXTURE_INSTALL_LIBDIR lib/testfixture)
set(FIXTURE_INSTALL_PLUGINDIR ${FIXTURE_INSTALL_LIBDIR}/plugins)
set(FIXTURE_INSTALL_INCLUDEDIR include/testfixture-host)
set(FIXTURE_INSTALL_DATADIR share/testfixture)
set(FIXTURE_INSTALL_DOCDIR share/doc/testfixture)

# Installs one of the stand-in's host libraries and its public headers as
# part of the host SDK. The library also ships in the package: the viewer
# needs it at run time.
function(fixture_install_host_library target)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "\$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${FIXTURE_INSTALL_LIBDIR} COMPONENT host-sdk)
    install(FILES ${ARGN} DESTINATION ${FIXTURE_INSTALL_INCLUDEDIR} COMPONENT host-sdk-headers)
endfunction()

# Imports the host's libraries from an installed SDK.
function(fixture_import_host_sdk prefix)
    find_path(FIXTURE_HOST_INCLUDE_DIR tcgentlplugin.h
        PATHS ${prefix}/include PATH_SUFFIXES testfixture-host NO_DEFAULT_PATH)
    if(NOT FIXTURE_HOST_INCLUDE_DIR)
        message(FATAL_ERROR "FIXTURE_HOST_SDK: no host headers (tcgentlplugin.h) under ${prefix}/include")
    endif()
    set(qtlibs_viewer Qt5::Core Qt5::Gui Qt5::Widgets)
    set(qtlibs_plugin host::viewer Qt5::Core Qt5::Widgets)
    foreach(lib viewer plugin)
        find_library(FIXTURE_HOST_${lib}_LIBRARY ${lib}
            PATHS ${prefix}/lib ${prefix}/lib64 PATH_SUFFIXES testfixture NO_DEFAULT_PATH)
        if(NOT FIXTURE_HOST_${lib}_LIBRARY)
            message(FATAL_ERROR "FIXTURE_HOST_SDK: no host library lib${lib} under ${prefix}/lib")
        endif()
        add_library(host::${lib} SHARED IMPORTED GLOBAL)
        set_target_properties(host::${lib} PROPERTIES
            IMPORTED_LOCATION ${FIXTURE_HOST_${lib}_LIBRARY}
            INTERFACE_INCLUDE_DIRECTORIES ${FIXTURE_HOST_INCLUDE_DIR}
            INTERFACE_LINK_LIBRARIES "${qtlibs_${lib}}")
        message(STATUS "Host SDK: ${FIXTURE_HOST_${lib}_LIBRARY}")
    endforeach()
endfunction()
