# Fails unless each program carries the stack protector with the guard and
# the failure of its own (frame/platform/win32/StackGuard.cpp): its
# functions call __stack_chk_fail, both symbols are the program's, and
# nothing of MinGW's libssp is linked (its fortified functions, its
# __chk_fail, its ADVAPI32-seeded guard).
cmake_minimum_required(VERSION 3.25)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${NM} ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} ${program} failed: a stripped program?")
  endif()
  foreach(own __stack_chk_guard __stack_chk_fail)
    if(NOT symbols MATCHES "[0-9a-f]+ [BDT] _?${own}\n")
      message(FATAL_ERROR "${program} defines no ${own} of its own")
    endif()
  endforeach()
  if(symbols MATCHES "[0-9a-f]+ [TtDdBb] (_?__[a-z0-9]+_chk|_?__chk_fail)\n")
    message(FATAL_ERROR "${program} links MinGW's libssp (${CMAKE_MATCH_1})")
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${program} OUTPUT_VARIABLE code)
  string(REGEX MATCHALL "call +[0-9a-f]+ <_?__stack_chk_fail>" checks "${code}")
  list(LENGTH checks count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${program}: no function checks its stack")
  endif()
  message(STATUS "${program}: ${count} functions check their stack against the program's own guard")
endforeach()
