# Compresses INPUT into OUTPUT with gzip -9n: the best compression, and no
# file name or time stamp in the header, so that the bytes depend on the
# content alone.
cmake_minimum_required(VERSION 3.25)
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
execute_process(COMMAND gzip -9n -c INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}.part
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "gzip failed (${result}) on ${INPUT}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
