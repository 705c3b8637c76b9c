# The rules' identity follows the rules' sources: the same files give the
# same identity, a byte changed in any of them another, and a file's name
# counts as well as its bytes. Run as `cmake -DSCRIPT=... -DWORK=... -P`.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/field")
file(WRITE "${WORK}/state.cpp" "constexpr double pull = 0.25;\n")
file(WRITE "${WORK}/field/balls.cpp" "int bounce() { return 3; }\n")

function(identity out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} "-DSOURCES=${WORK}/state.cpp,${WORK}/field/balls.cpp"
            -DOUTPUT=${WORK}/identity.cpp -P ${SCRIPT}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the identity was not made")
  endif()
  file(READ "${WORK}/identity.cpp" text)
  string(REGEX MATCH "0x[0-9a-f]+ull" value "${text}")
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 21)  # 0x, 16 digits, ull
    message(FATAL_ERROR "no identity in: ${text}")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

identity(first)
identity(again)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "the same sources gave ${first} and ${again}")
endif()
file(WRITE "${WORK}/state.cpp" "constexpr double pull = 0.26;\n")
identity(constant_changed)
if(constant_changed STREQUAL first)
  message(FATAL_ERROR "a rule constant changed and the identity did not")
endif()
file(WRITE "${WORK}/state.cpp" "constexpr double pull = 0.25;\n")
file(WRITE "${WORK}/field/balls.cpp" "int bounce() { return 4; }\n")
identity(code_changed)
if(code_changed STREQUAL first)
  message(FATAL_ERROR "the rules' code changed and the identity did not")
endif()
file(REMOVE_RECURSE "${WORK}")
