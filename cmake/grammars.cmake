# The tree-sitter runtime and every grammar, compiled as C from the crates pinned in
# grammars/Cargo.toml and grammars/Cargo.lock into static libraries: vornik_grammars, and its
# copy with the asserts on, vornik_grammars_checked (see below).
# Cargo only downloads: `cargo fetch --locked` checks every crate against the lockfile's
# checksums, `cargo metadata` says where each one was unpacked. No Rust is compiled.
#
# Each grammar's parser.c and scanner.c are partially linked into one object that keeps
# only tree_sitter_<name> global: several scanners define non-static helpers (token_name,
# OPERATORS, ...) that would otherwise clash with each other or with our own code.

set(VORNIK_GRAMMAR_MANIFEST "${PROJECT_SOURCE_DIR}/grammars/Cargo.toml")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${VORNIK_GRAMMAR_MANIFEST}" "${PROJECT_SOURCE_DIR}/grammars/Cargo.lock")

# grammars/Cargo.lock is lockfile version 4, which cargo reads from 1.78 on; an older cargo
# would fail on it with a message that does not say so. The first cargo found that is new
# enough wins; the ones passed over are named when none is.
set(VORNIK_CARGO_MIN 1.78)
set_property(GLOBAL PROPERTY VORNIK_OLD_CARGOS "")

# Sets `out` to cargo's version ("1.65.0"), or to "" when `cargo` does not run as one.
function(vornik_cargo_version cargo out)
  execute_process(COMMAND "${cargo}" --version RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_QUIET
                  TIMEOUT 30)
  set(version "")
  if(result EQUAL 0 AND text MATCHES "^cargo ([0-9]+\\.[0-9]+(\\.[0-9]+)?)")
    set(version "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(vornik_cargo_is_recent result cargo)
  vornik_cargo_version("${cargo}" version)
  if(version STREQUAL "" OR version VERSION_LESS VORNIK_CARGO_MIN)
    set(${result} FALSE PARENT_SCOPE)
    if(version STREQUAL "")
      set(version "of unknown version")
    endif()
    set_property(GLOBAL APPEND PROPERTY VORNIK_OLD_CARGOS "cargo ${version} (${cargo})")
  endif()
endfunction()

set(VORNIK_CARGO_HELP
  "Install a current cargo with rustup (https://rustup.rs), or your distribution's newer "
  "package where it has one (Debian 12: `apt install cargo-web`, as its package `cargo` is 1.65), "
  "put it first on PATH or name it with -DVORNIK_CARGO=/path/to/cargo (pip: "
  "pip install . -C cmake.define.VORNIK_CARGO=/path/to/cargo), and build again. Cargo only "
  "downloads the pinned crates: no Rust is compiled.")
find_program(VORNIK_CARGO cargo HINTS "$ENV{CARGO_HOME}/bin" "$ENV{HOME}/.cargo/bin"
             VALIDATOR vornik_cargo_is_recent)
# A path given with -DVORNIK_CARGO (or kept in the cache) skips the search, and so the validator.
set(cargo_is_recent TRUE)
if(VORNIK_CARGO)
  vornik_cargo_is_recent(cargo_is_recent "${VORNIK_CARGO}")
endif()
if(NOT VORNIK_CARGO OR NOT cargo_is_recent)
  get_property(old_cargos GLOBAL PROPERTY VORNIK_OLD_CARGOS)
  if(old_cargos)
    list(JOIN old_cargos ", " old_cargos)
    set(found_text "found only ${old_cargos}, too old")
  else()
    set(found_text "no cargo found on PATH or in ~/.cargo/bin")
  endif()
  message(FATAL_ERROR "vornik needs cargo ${VORNIK_CARGO_MIN} or newer to fetch its grammar sources "
                      "(grammars/Cargo.lock is lockfile version 4): ${found_text}. " ${VORNIK_CARGO_HELP})
endif()
execute_process(
  COMMAND "${VORNIK_CARGO}" fetch --locked --quiet --manifest-path "${VORNIK_GRAMMAR_MANIFEST}"
  RESULT_VARIABLE fetch_result ERROR_VARIABLE fetch_error)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "cargo fetch --locked failed for ${VORNIK_GRAMMAR_MANIFEST}:\n${fetch_error}")
endif()
execute_process(
  COMMAND "${VORNIK_CARGO}" metadata --format-version 1 --locked --offline
          --manifest-path "${VORNIK_GRAMMAR_MANIFEST}"
  RESULT_VARIABLE metadata_result OUTPUT_VARIABLE metadata ERROR_VARIABLE metadata_error)
if(NOT metadata_result EQUAL 0)
  message(FATAL_ERROR "cargo metadata failed for ${VORNIK_GRAMMAR_MANIFEST}:\n${metadata_error}")
endif()

# Language name (the suffix of tree_sitter_<name>), crate, and source folder in the crate.
set(VORNIK_GRAMMAR_SOURCES
  "bash|tree-sitter-bash|src"
  "c|tree-sitter-c|src"
  "c_sharp|tree-sitter-c-sharp|src"
  "cpp|tree-sitter-cpp|src"
  "dart|tree-sitter-dart|src"
  "go|tree-sitter-go|src"
  "hcl|tree-sitter-hcl|src"
  "java|tree-sitter-java|src"
  "kotlin|tree-sitter-kotlin-ng|src"
  "lua|tree-sitter-lua|src"
  "luau|tree-sitter-luau|src"
  "pascal|tree-sitter-pascal|src"
  "php|tree-sitter-php|php/src"
  "python|tree-sitter-python|src"
  "ruby|tree-sitter-ruby|src"
  "rust|tree-sitter-rust|src"
  "scala|tree-sitter-scala|src"
  "solidity|tree-sitter-solidity|src"
  "sql|tree-sitter-sequel|src"
  "svelte|tree-sitter-svelte-ng|src"
  "swift|tree-sitter-swift|src"
  "tsx|tree-sitter-typescript|tsx/src"
  "typescript|tree-sitter-typescript|typescript/src")

# VORNIK_CRATE_DIR_<crate> = the folder cargo unpacked that crate into.
string(JSON package_count LENGTH "${metadata}" packages)
math(EXPR last_package "${package_count} - 1")
foreach(idx RANGE ${last_package})
  string(JSON crate GET "${metadata}" packages ${idx} name)
  string(JSON manifest GET "${metadata}" packages ${idx} manifest_path)
  get_filename_component(crate_dir "${manifest}" DIRECTORY)
  set(VORNIK_CRATE_DIR_${crate} "${crate_dir}")
  string(JSON VORNIK_CRATE_LICENSE_${crate} ERROR_VARIABLE no_license GET "${metadata}" packages ${idx} license)
  set(authors "")
  string(JSON author_count LENGTH "${metadata}" packages ${idx} authors)
  if(author_count GREATER 0)
    math(EXPR last_author "${author_count} - 1")
    foreach(author_idx RANGE ${last_author})
      string(JSON author GET "${metadata}" packages ${idx} authors ${author_idx})
      list(APPEND authors "${author}")
    endforeach()
  endif()
  list(JOIN authors ", " VORNIK_CRATE_AUTHORS_${crate})
endforeach()

# Fixes of our own to a crate's C (a scanner, the runtime) live in grammars/patches/<crate>/ as
# patches against the crate's root, applied in name order with `patch -p1` to a copy of the
# crate in the build directory; the copy then stands in for the crate. The registry's
# folder is never written to. No fuzz: a hunk whose context no longer matches (a new version of
# the crate) stops the configure with the patch's name instead of landing in the wrong place.
file(GLOB VORNIK_PATCHED_CRATES CONFIGURE_DEPENDS LIST_DIRECTORIES true
     RELATIVE "${PROJECT_SOURCE_DIR}/grammars/patches" "${PROJECT_SOURCE_DIR}/grammars/patches/*")
foreach(crate IN LISTS VORNIK_PATCHED_CRATES)
  if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/grammars/patches/${crate}")
    continue()
  endif()
  if(NOT DEFINED VORNIK_CRATE_DIR_${crate})
    message(FATAL_ERROR "grammars/patches/${crate}: no crate ${crate} in grammars/Cargo.toml")
  endif()
  file(GLOB patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/grammars/patches/${crate}/*.patch")
  list(SORT patches)
  set(copy "${CMAKE_BINARY_DIR}/patched-crates/${crate}")
  # The copy is made again only when the crate or its patches change, so a re-configure does
  # not recompile the grammar.
  set(source_dir "${VORNIK_CRATE_DIR_${crate}}")
  set(stamp_text "${source_dir}")
  foreach(patch_file IN LISTS patches)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND stamp_text "\n${patch_file} ${patch_hash}")
  endforeach()
  set(VORNIK_CRATE_DIR_${crate} "${copy}")
  if(EXISTS "${copy}.stamp")
    file(READ "${copy}.stamp" old_stamp_text)
    if(old_stamp_text STREQUAL stamp_text)
      continue()
    endif()
  endif()
  # Without the program every patch would fail alike, and "does not apply" would point the wrong way.
  find_program(VORNIK_PATCH patch)
  if(NOT VORNIK_PATCH)
    message(FATAL_ERROR "vornik applies its fixes to the grammar sources (grammars/patches/) with the "
                        "program `patch`, which was not found on PATH: install it (Debian: apt install "
                        "patch) and build again.")
  endif()
  file(REMOVE_RECURSE "${copy}")
  file(REMOVE "${copy}.stamp")
  file(COPY "${source_dir}/" DESTINATION "${copy}")
  # file(COPY) keeps the registry's timestamps, older than any object compiled from an earlier
  # copy: a new crate version would leave its unpatched files uncompiled beside patched ones.
  file(GLOB_RECURSE copied_files "${copy}/*")
  file(TOUCH_NOCREATE ${copied_files})
  foreach(patch_file IN LISTS patches)
    execute_process(
      COMMAND "${VORNIK_PATCH}" -p1 --fuzz=0 --batch --forward --quiet -i "${patch_file}"
      WORKING_DIRECTORY "${copy}" RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output
      ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      message(FATAL_ERROR "${patch_file} does not apply to ${crate}:\n${patch_output}")
    endif()
  endforeach()
  file(WRITE "${copy}.stamp" "${stamp_text}")
  message(STATUS "vornik: ${crate} patched (${patches})")
endforeach()

include(cmake/notices.cmake)

set(VORNIK_TS_RUNTIME "${VORNIK_CRATE_DIR_tree-sitter}")
set(VORNIK_TS_INCLUDE "${VORNIK_TS_RUNTIME}/include")
if(NOT EXISTS "${VORNIK_TS_INCLUDE}/tree_sitter/api.h")
  message(FATAL_ERROR "tree-sitter runtime sources not found in the crate tree-sitter "
                      "(${VORNIK_TS_RUNTIME}); is grammars/Cargo.toml intact?")
endif()

# The partial link keeps every grammar symbol private except its language function, so the
# final Python module must not re-export the language functions either. A program exports only
# what it is told to (its operator new and delete, CMakeLists.txt), which this would hide.
set(VORNIK_GRAMMARS_LINK_OPTIONS "$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:LINKER:--exclude-libs,ALL>")

# Two copies of the runtime and the grammars. vornik_grammars, which the Python module and the
# benchmarks link, is compiled with NDEBUG: an assert of bundled C that fails calls abort(), and
# must never end the process that imported the module. vornik_grammars_checked keeps those asserts
# on; the C++ tests and the module the sweep runs (build/python-checked/) link it, so that what they
# guard is still found. The generated parsers hold no assert: one compile of them serves both.
#
# Set VORNIK_GRAMMARS_LIB to an already built libvornik_grammars.a to import it instead of
# compiling the grammars again (developer build directories, the wheel); the checked copy,
# libvornik_grammars_checked.a, is taken from the same folder when the tests are built.
#
# The sanitizer build (VORNIK_SANITIZE) compiles the runtime and the scanners, the hand-written C,
# with ASan and UBSan (VORNIK_SANITIZE_OPTIONS), so that a scanner reading or writing out of bounds
# fails the tests that reach it. The parse tables are generated, huge and hold no hand-written
# logic: they are compiled as in every build. Imported grammars are taken as they were built.
set(VORNIK_GRAMMARS_LIB "" CACHE FILEPATH
    "Prebuilt libvornik_grammars.a to import instead of compiling the grammars (its checked copy beside it)")

# What every user of the runtime's API needs: its headers, and the grammars kept out of the exports.
add_library(vornik_grammar_api INTERFACE)
target_include_directories(vornik_grammar_api INTERFACE "${VORNIK_TS_INCLUDE}")
target_link_options(vornik_grammar_api INTERFACE ${VORNIK_GRAMMARS_LINK_OPTIONS})

if(VORNIK_GRAMMARS_LIB)
  get_filename_component(grammars_dir "${VORNIK_GRAMMARS_LIB}" DIRECTORY)
  set(imported vornik_grammars "${VORNIK_GRAMMARS_LIB}")
  if(VORNIK_TESTS)  # only the tests and the sweep's module link the checked copy
    list(APPEND imported vornik_grammars_checked "${grammars_dir}/libvornik_grammars_checked.a")
  endif()
  while(imported)
    list(POP_FRONT imported target lib)
    if(NOT EXISTS "${lib}")
      message(FATAL_ERROR "${lib} does not exist; build it with `cmake --build <dir> --target "
                          "vornik_grammars vornik_grammars_checked` in another build directory.")
    endif()
    message(STATUS "vornik: importing ${target} from ${lib}")
    if(VORNIK_SANITIZE)
      message(STATUS "vornik: ${target} is sanitized only if ${lib} was built with VORNIK_SANITIZE")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${lib}"
                                               INTERFACE_LINK_LIBRARIES vornik_grammar_api)
  endwhile()
  return()
endif()

# Generated parsers are huge tables: -O2 costs little over -O0 and parsing is the hot path.
# Debug info on them is useless and slows the build, so it is off whatever the build type.
set(VORNIK_GRAMMAR_C_OPTIONS -O2 -g0 -w)
# The asserts of each copy, given after the build type's flags so that they win over them.
set(VORNIK_GRAMMARS_ASSERTS -DNDEBUG)
set(VORNIK_GRAMMARS_CHECKED_ASSERTS -UNDEBUG)

# A block the C library refuses a scanner ends the parse, never reaches it as NULL (scanner_alloc.h).
set(VORNIK_SCANNER_OPTIONS -include "${PROJECT_SOURCE_DIR}/grammars/scanners/scanner_alloc.h")

# An object library of one grammar source; the options after `dir` (a copy's asserts, the
# sanitizers) are given after the others, so that they win.
function(vornik_grammar_object target source dir)
  add_library(${target} OBJECT EXCLUDE_FROM_ALL "${source}")
  # Each package ships its own tree_sitter/parser.h; scanners may include ../../common/*.h, and
  # our patches make them include scanner_chars.h (grammars/scanners/) to classify characters.
  target_include_directories(${target} PRIVATE "${dir}" "${PROJECT_SOURCE_DIR}/grammars/scanners")
  target_compile_options(${target} PRIVATE ${VORNIK_GRAMMAR_C_OPTIONS} ${ARGN})
  set_target_properties(${target} PROPERTIES
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
endfunction()

# Links a grammar's objects into grammars<suffix>/<name>.o, keeping only tree_sitter_<name>
# global; sets `out` to that file.
function(vornik_merge_grammar out name suffix)
  set(parts ${ARGN})
  set(objects "")
  foreach(part IN LISTS parts)
    list(APPEND objects "$<TARGET_OBJECTS:${part}>")
  endforeach()
  set(merged "${CMAKE_BINARY_DIR}/grammars${suffix}/${name}.o")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/grammars${suffix}")
  add_custom_command(
    OUTPUT "${merged}"
    COMMAND "${CMAKE_LINKER}" -r -o "${merged}.partial" ${objects}
    COMMAND "${CMAKE_OBJCOPY}" "--keep-global-symbol=tree_sitter_${name}" "${merged}.partial" "${merged}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${merged}.partial"
    DEPENDS ${parts} ${objects}
    COMMENT "Localizing grammar ${name}${suffix}"
    COMMAND_EXPAND_LISTS VERBATIM)
  set_source_files_properties("${merged}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set(${out} "${merged}" PARENT_SCOPE)
endfunction()

set(grammar_objects "")
set(checked_grammar_objects "")
foreach(entry IN LISTS VORNIK_GRAMMAR_SOURCES)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 crate)
  list(GET entry 2 rel_dir)
  set(dir "${VORNIK_CRATE_DIR_${crate}}/${rel_dir}")
  if(NOT EXISTS "${dir}/parser.c")
    message(FATAL_ERROR "grammar ${name}: ${dir}/parser.c is missing; is ${crate} pinned in "
                        "grammars/Cargo.toml?")
  endif()
  vornik_grammar_object(vornik_grammar_${name} "${dir}/parser.c" "${dir}" ${VORNIK_GRAMMARS_ASSERTS})
  set(parts vornik_grammar_${name})
  set(checked_parts vornik_grammar_${name})
  if(EXISTS "${dir}/scanner.c")
    vornik_grammar_object(vornik_scanner_${name} "${dir}/scanner.c" "${dir}" ${VORNIK_SCANNER_OPTIONS}
                          ${VORNIK_GRAMMARS_ASSERTS} ${VORNIK_SANITIZE_OPTIONS})
    vornik_grammar_object(vornik_scanner_${name}_checked "${dir}/scanner.c" "${dir}" ${VORNIK_SCANNER_OPTIONS}
                          ${VORNIK_GRAMMARS_CHECKED_ASSERTS} ${VORNIK_SANITIZE_OPTIONS})
    list(APPEND parts vornik_scanner_${name})
    list(APPEND checked_parts vornik_scanner_${name}_checked)
  endif()
  # Each copy merges its own object, even of a grammar without a scanner, where the two are alike:
  # Makefiles put a rule into every target that lists its output, and two makes of a rule shared by
  # targets that do not depend on each other run at once, one deleting the other's .partial file.
  vornik_merge_grammar(merged ${name} "" ${parts})
  vornik_merge_grammar(checked_merged ${name} "-checked" ${checked_parts})
  list(APPEND grammar_objects "${merged}")
  list(APPEND checked_grammar_objects "${checked_merged}")
endforeach()

# The runtime (its lib.c includes every other source) and the grammars, as one static library.
function(vornik_grammar_library target asserts)
  add_library(${target} STATIC ${ARGN} "${VORNIK_TS_RUNTIME}/src/lib.c"
                                "${PROJECT_SOURCE_DIR}/grammars/scanners/scanner_alloc.c")
  target_link_libraries(${target} INTERFACE vornik_grammar_api)
  target_include_directories(${target} PRIVATE "${VORNIK_TS_INCLUDE}" "${VORNIK_TS_RUNTIME}/src"
                                               "${VORNIK_TS_RUNTIME}/src/wasm")
  # Without these, le16toh and friends are undeclared in the runtime and fail at load time.
  target_compile_definitions(${target} PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
  # Frame pointers let the sanitizers' fast unwinder see through the runtime's allocations. The
  # runtime is linked into the module and never interposed, so its small accessors (node, cursor,
  # subtree) may be inlined across its files: parsing and walking a tree cost about 4% less.
  # The runtime's and the scanners' thread-locals (a few pointers) in static TLS: in a module loaded
  # with dlopen, dynamic TLS is allocated with malloc at a thread's first use, and a refusal there
  # ends the process (src/core/per_thread.hpp).
  target_compile_options(${target} PRIVATE -O2 -w -fno-omit-frame-pointer -fno-semantic-interposition
                                           -ftls-model=initial-exec ${asserts} ${VORNIK_SANITIZE_OPTIONS})
  set_target_properties(${target} PROPERTIES
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
endfunction()

vornik_grammar_library(vornik_grammars "${VORNIK_GRAMMARS_ASSERTS}" ${grammar_objects})
vornik_grammar_library(vornik_grammars_checked "${VORNIK_GRAMMARS_CHECKED_ASSERTS}" ${checked_grammar_objects})
if(NOT VORNIK_TESTS)
  set_target_properties(vornik_grammars_checked PROPERTIES EXCLUDE_FROM_ALL TRUE)  # built on demand
endif()
