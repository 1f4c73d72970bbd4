# Fails when THIRD_PARTY_NOTICES.txt (committed, shipped in the sdist) is not the file the build
# collected from the crates it compiles (cmake/notices.cmake).
#   cmake -DROOT=<source dir> -DBUILT=<build dir>/THIRD_PARTY_NOTICES.txt -P cmake/check_notices.cmake
file(READ "${ROOT}/THIRD_PARTY_NOTICES.txt" committed)
file(READ "${BUILT}" built)
if(NOT committed STREQUAL built)
  message(FATAL_ERROR "THIRD_PARTY_NOTICES.txt differs from the notices of the crates the build "
                      "compiles (a crate was added, removed or bumped?). Update it with:\n"
                      "  cp ${BUILT} ${ROOT}/THIRD_PARTY_NOTICES.txt")
endif()
