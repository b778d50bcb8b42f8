# The Debian package (`./fixture package`, CPack): the stand-in viewer, the
# plug-in, the board simulator with its scenarios and operator scripts, the
# records tool when it is built, and the documentation. The host SDK's
# headers stay out; its libraries go in, since the viewer needs them.
if(TARGET fixture-report)
    install(TARGETS fixture-report RUNTIME DESTINATION bin COMPONENT runtime)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/operator/ DESTINATION ${FIXTURE_INSTALL_DATADIR}/operator
    COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${FIXTURE_INSTALL_DOCDIR} COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${FIXTURE_INSTALL_DOCDIR} RENAME simulator.md
    COMPONENT docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${FIXTURE_INSTALL_DOCDIR} COMPONENT docs
        FILES_MATCHING PATTERN "*.md")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME testfixture)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Production test engineering <fixture@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Production Test fixture plug-in with a stand-in viewer and a simulated board")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), libqt5widgets5 (>= 5.15), libqt5serialport5 (>= 5.15), libqt5network5 (>= 5.15), libqt5sql5 (>= 5.15), libqt5sql5-sqlite")
# Only a station that forwards its results to the line's server needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt5sql5-psql")
# One package from the components that run; not the SDK headers.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL runtime host-sdk docs)
include(CPack)
