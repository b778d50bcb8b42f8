# Instrumented builds.
#   FIXTURE_SANITIZE: everything with AddressSanitizer and UndefinedBehavior-
#                     Sanitizer, for the sanitizer run of the whole suite.
#   FIXTURE_FUZZ:     the same, plus libFuzzer's coverage instrumentation of
#                     every library (clang only); fuzz/ links the engine into
#                     its targets.
# The flags go on every target, so a report in the plug-in's logic, the
# stand-in host or a test helper is caught alike. Qt and the system libraries
# stay uninstrumented.
set(FIXTURE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)

if(FIXTURE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "FIXTURE_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer is part of clang.")
    endif()
    list(APPEND FIXTURE_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

if(FIXTURE_SANITIZE OR FIXTURE_FUZZ)
    add_compile_options(${FIXTURE_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()
