# Starts the Wine server that serves the whole test run (ended by
# `wineserver -k`), then makes the build's own prefix, which takes about 6 s
# the first time; a program's start after it takes about 0.05 s.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY $ENV{WINEPREFIX})
# The server and the prefix's own processes outlive this script; given no
# pipe of it, they let it end. A server left by an interrupted run serves as
# well as a new one.
execute_process(COMMAND ${WINESERVER} -p
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
execute_process(COMMAND ${WINE} wineboot.exe --init RESULT_VARIABLE result
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot failed (${result}) in $ENV{WINEPREFIX}")
endif()
