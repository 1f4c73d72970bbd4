# Fails when an assert of the bundled C is live in the grammar library the Python module links,
# or when none is in the checked copy the tests link (its asserts would then guard nothing).
# A live assert calls __assert_fail, which aborts the process that imported the module.
#   cmake -DNM=<nm> -DLIB=<libvornik_grammars.a> -DCHECKED=<libvornik_grammars_checked.a> \
#         -P cmake/check_grammar_asserts.cmake
function(assert_callers lib out)
  execute_process(COMMAND "${NM}" -A --undefined-only "${lib}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE symbols ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${lib}: ${error}")
  endif()
  string(REGEX MATCHALL "[^\n]*__assert_fail[^\n]*" callers "${symbols}")
  set(${out} "${callers}" PARENT_SCOPE)
endfunction()

assert_callers("${LIB}" live)
if(live)
  list(JOIN live "\n  " live)
  message(FATAL_ERROR "${LIB} holds live asserts (compiled without NDEBUG):\n  ${live}")
endif()
assert_callers("${CHECKED}" checked)
if(NOT checked)
  message(FATAL_ERROR "${CHECKED} holds no assert: its asserts are off")
endif()
