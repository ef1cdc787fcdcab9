# Runs each program in a directory of its own holding its example input.
# PROGRAMS: program paths, comma-separated; EXAMPLES: the examples folder;
# WORK: where the runs happen.
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  if(name STREQUAL "Quorvane2")
    set(example ordered)
  else()
    set(example swap)
  endif()
  set(dir "${WORK}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(COPY "${EXAMPLES}/${example}/input.txt" DESTINATION "${dir}")
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status)
  # A run that fails fails the example: its error line is on the console
  # above, and what it left of "output.txt" proves nothing.
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} exited with ${status} in ${dir}")
  endif()
  file(READ "${dir}/output.txt" listing)
  string(REPLACE "\r" "" listing "${listing}")
  message("${name} wrote ${dir}/output.txt:\n${listing}")
endforeach()
