# Fails when a source file includes a header of an area it may not depend on. Run as a test:
#   cmake -DROOT=<source dir> -P cmake/check_layers.cmake
# The map mirrors the libraries' links in CMakeLists.txt: every area is src/<area>/, and core
# (the language table, the core error, UTF-8) is open to all of them.
cmake_minimum_required(VERSION 3.25)

set(allowed_core core)
set(allowed_symbol symbol core)
set(allowed_graph graph symbol core)
set(allowed_extract extract graph symbol core)
set(allowed_resolve resolve graph symbol core)
set(allowed_query query graph symbol core)
set(areas core symbol graph extract resolve query)

set(faults "")
foreach(area IN LISTS areas)
  file(GLOB_RECURSE files "${ROOT}/src/${area}/*.cpp" "${ROOT}/src/${area}/*.hpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      string(REGEX REPLACE "^(\\.\\./)+" "" header "${header}")
      if(NOT header MATCHES "/")
        continue()  # a header beside the file
      endif()
      string(REGEX REPLACE "/.*" "" target "${header}")
      if(NOT target IN_LIST areas)
        continue()
      endif()
      if(NOT target IN_LIST allowed_${area})
        file(RELATIVE_PATH rel "${ROOT}" "${file}")
        string(APPEND faults "  ${rel}: ${area} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that point outward:\n${faults}")
endif()
