# The Debian package (`./fixture package`, CPack): the stand-in viewer, the
# plug-in, the board simulator with its scenarios and operator scripts, the
# station's tools (fixture-report, fixture-password, fixture-server when it
# is built), a manual page for each command, and the documentation. The host
# SDK's headers stay out; its libraries go in, since the viewer needs them.
# Binaries are stripped; their debug information goes into
# testfixture-dbgsym_<version>_<arch>.ddeb beside the package.

# Who answers for the package. A line sets its own at configure time
# (-DFIXTURE_PACKAGE_MAINTAINER="Name <address>"); Debian's usual DEBFULLNAME
# and DEBEMAIL are taken when they are set.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(fixture_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(fixture_default_maintainer "Production Test Engineering <production-test@example.com>")
endif()
set(FIXTURE_PACKAGE_MAINTAINER "${fixture_default_maintainer}" CACHE STRING
    "Maintainer field of the Debian package: Name <mail address>")
if(NOT FIXTURE_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
    message(FATAL_ERROR "FIXTURE_PACKAGE_MAINTAINER must be 'Name <user@host.domain>', "
        "not '${FIXTURE_PACKAGE_MAINTAINER}'")
endif()

# The release this source is; the changelog's top entry and the manual
# pages carry its date.
set(FIXTURE_RELEASE_EPOCH 1797163200)
set(fixture_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(fixture_generated_docs ${CMAKE_BINARY_DIR}/package-docs)

# Commands and the one line that says what each does (the manual page's NAME).
set(fixture_command_standin-viewer "stand-in camera viewer that hosts the Production Test panel")
set(fixture_command_fixture-board-sim "simulated interface board console on a pseudo-terminal")
set(fixture_command_fixture-report "yields, failure codes and retests of production test runs")
set(fixture_commands standin-viewer fixture-board-sim)
foreach(tool fixture-report fixture-password fixture-server)
    if(TARGET ${tool})
        list(APPEND fixture_commands ${tool})
    endif()
endforeach()

if(TARGET fixture-report)
    install(TARGETS fixture-report RUNTIME DESTINATION bin COMPONENT runtime)
endif()
if(TARGET fixture-password)
    install(TARGETS fixture-password RUNTIME DESTINATION bin COMPONENT runtime)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/operator/ DESTINATION ${FIXTURE_INSTALL_DATADIR}/operator
    COMPONENT runtime)

# Manual pages: written from each command's --help at build time, except
# those written by hand in packaging/ (fixture-password has no options,
# fixture-server's help is its usage line alone).
set(fixture_manpages)
foreach(command IN LISTS fixture_commands)
    set(page ${fixture_generated_docs}/man1/${command}.1.gz)
    if(EXISTS ${fixture_packaging_dir}/${command}.1)
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${fixture_generated_docs}/man1
            COMMAND gzip -9nc ${fixture_packaging_dir}/${command}.1 > ${page}
            DEPENDS ${fixture_packaging_dir}/${command}.1
            VERBATIM)
    else()
        add_custom_command(OUTPUT ${page}
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${command}> -DNAME=${command}
                    -DVERSION=${PROJECT_VERSION} "-DDESCRIPTION=${fixture_command_${command}}"
                    -DBUILD_PREFIX=${CMAKE_BINARY_DIR} -DINSTALL_PREFIX=/usr
                    -DEPOCH=${FIXTURE_RELEASE_EPOCH} -DOUTPUT=${page}
                    -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
            DEPENDS ${command} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
            COMMENT "Writing the manual page of ${command}"
            VERBATIM)
    endif()
    list(APPEND fixture_manpages ${page})
endforeach()

# The changelog of this native package; its top entry must be this version.
file(STRINGS ${fixture_packaging_dir}/changelog.in fixture_changelog_top LIMIT_COUNT 1)
if(NOT fixture_changelog_top MATCHES "^testfixture \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog.in: its top entry is not version ${PROJECT_VERSION}: "
        "${fixture_changelog_top}")
endif()
configure_file(${fixture_packaging_dir}/changelog.in ${fixture_generated_docs}/changelog @ONLY)
configure_file(${fixture_packaging_dir}/copyright ${fixture_generated_docs}/copyright @ONLY)
add_custom_command(OUTPUT ${fixture_generated_docs}/changelog.gz
    COMMAND gzip -9nc ${fixture_generated_docs}/changelog > ${fixture_generated_docs}/changelog.gz
    DEPENDS ${fixture_generated_docs}/changelog
    VERBATIM)
add_custom_target(package-docs ALL DEPENDS ${fixture_manpages} ${fixture_generated_docs}/changelog.gz)

install(FILES ${fixture_manpages} DESTINATION share/man/man1 COMPONENT docs)
install(FILES ${fixture_generated_docs}/copyright ${fixture_generated_docs}/changelog.gz
    DESTINATION ${FIXTURE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${fixture_packaging_dir}/lintian-overrides DESTINATION share/lintian/overrides
    RENAME testfixture COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${FIXTURE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${FIXTURE_INSTALL_DOCDIR} RENAME simulator.md
    COMPONENT docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${FIXTURE_INSTALL_DOCDIR} COMPONENT docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.schema.json")
endif()
# A station's limits file to start from; `sim/run-fixture.sh` uses it too.
install(FILES ${PROJECT_SOURCE_DIR}/docs/limits-example.csv DESTINATION ${FIXTURE_INSTALL_DOCDIR} COMPONENT docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME testfixture)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FIXTURE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FIXTURE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"production test panel for camera interface boards
The Production Test panel is a plug-in for a camera viewer. An operator at
a test fixture runs with it the board-level test of a camera's power, IO,
USB 3 and HDMI interface board: prompts and questions, the board's Linux
console over a serial port, a USB 3 frame compared with a reference image,
and the run's records (log files, the frame, a summary line per run and a
results database, forwarded to the line's server when one is set).
.
This package holds the plug-in, a stand-in viewer that hosts it with the
viewer's two libraries, a simulated board with scenarios and scripted
operators for trying a station without a fixture, and the station's tools:
fixture-report (yields, failure codes, retests), fixture-password (the
debug-mode password's settings line) and the results server tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the binaries link come from dpkg-shlibdeps; the viewer's own two
# are found beside it in the package. The Qt platform plug-ins (xcb,
# offscreen) ship in libqt5gui5, which the link brings in. What Qt loads at
# run time without a link is named here: the SQL drivers, SQLite for the
# station's results file and PostgreSQL for the line's server.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${FIXTURE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5sql5-sqlite, libqt5sql5-psql")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# One package from the components that run; not the SDK headers.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL runtime host-sdk docs)
include(CPack)
