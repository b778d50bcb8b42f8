# Writes one command's manual page from its --help, gzipped as Debian wants
# it. Run as a script:
#   cmake -DPROGRAM=<path> -DNAME=<name> -DVERSION=<v> -DDESCRIPTION=<line>
#         -DBUILD_PREFIX=<build dir> -DINSTALL_PREFIX=<prefix> -DEPOCH=<release time>
#         -DOUTPUT=<file.1.gz>
#         -P ManPage.cmake
# The command is run by its bare name, so its usage line names it as a
# station types it; paths of the build tree in its help become the installed ones.
get_filename_component(bindir "${PROGRAM}" DIRECTORY)
set(ENV{PATH} "${bindir}:$ENV{PATH}")
# A Qt program needs no display to print its help.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{LC_ALL} C.UTF-8)
# The page carries the release's date, not the build's: two builds of the
# same source give the same page.
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
execute_process(
    COMMAND help2man --no-info --no-discard-stderr --section=1
            "--version-string=${VERSION}" "--name=${DESCRIPTION}" "${NAME}"
    OUTPUT_VARIABLE page
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man ${NAME}: ${errors}")
endif()
string(REPLACE "${BUILD_PREFIX}/" "${INSTALL_PREFIX}/" page "${page}")
# help2man writes a hyphen of the text as "\\-": a build tree whose path has
# one is looked for in that form too.
string(REPLACE "-" "\\-" build_escaped "${BUILD_PREFIX}/")
string(REPLACE "-" "\\-" install_escaped "${INSTALL_PREFIX}/")
string(REPLACE "${build_escaped}" "${install_escaped}" page "${page}")
get_filename_component(outdir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${outdir}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${plain} failed")
endif()
