# Fails when a document states a fact about the programs that the code, the
# build or the release says otherwise. FACTS names what one run checks:
#   version        the man pages' header lines, the first entries of NEWS and
#                  of the Debian changelog, and the release files the README
#                  names carry VERSION, the project's own
#   codes          the codes tables (README.md, both man pages, the Windows
#                  README.txt) list the codes the programs give
#   release_files  NEWS's first entry names the files the package workflow
#                  makes, as cmake/ReleaseFiles.cmake lists them
#   release_table  doc/Design.md's table of release files names each of those
#                  files once (in backquotes, VERSION for the version)
#   error_lines    the example error lines of README.md and of the man pages,
#                  and the README's addr2line and gdb lines, are what
#                  QUORVANE2 and QUORVANE print and what ADDR2LINE names
#   windows_error_line  the example error line of README_TXT (the Windows
#                  README.txt as configured), and its and doc/Windows.md's
#                  BITS-bit addr2line, are what PROGRAM, a Windows
#                  Quorvane2.exe, prints under WINE, with IMAGE_BASE added
# With MEND, a location that differs is written into the documents (and
# for Windows into cmake/Packaging.cmake) instead: the target mend_documents
# of a test tree does so. WORK is a scratch directory for the runs.
# DRIFT=FILE|REGEX|REPLACEMENT
# changes one document as it is read, so that a test can show that one fact
# changed fails the check.
cmake_minimum_required(VERSION 3.25)
set(disagreements "")

function(disagree)
  string(JOIN "" text ${ARGV})
  string(APPEND disagreements "${text}\n")
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

# The text of `file` (relative to SOURCE, or absolute), with DRIFT applied.
function(read_document file out)
  if(IS_ABSOLUTE ${file})
    file(READ ${file} text)
  else()
    file(READ ${SOURCE}/${file} text)
  endif()
  if(DRIFT)
    string(REPLACE "|" ";" drift "${DRIFT}")
    list(GET drift 0 drift_file)
    list(GET drift 1 drift_from)
    list(GET drift 2 drift_to)
    if(file MATCHES "${drift_file}$")
      string(REGEX REPLACE "${drift_from}" "${drift_to}" drifted "${text}")
      if(drifted STREQUAL text)
        message(FATAL_ERROR "DRIFT ${drift_from} changes nothing in ${file}")
      endif()
      set(text "${drifted}")
    endif()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ---- version ----

function(expect_version file regex)
  file(STRINGS ${SOURCE}/${file} lines REGEX "${regex}")
  if(NOT lines)
    disagree("${file}: nothing matches ${regex}")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "${regex}" found "${line}")
    foreach(match IN LISTS found)
      string(REGEX REPLACE "${regex}" "\\1" version "${match}")
      if(NOT version STREQUAL VERSION)
        disagree("${file}: ${match}")
      endif()
    endforeach()
  endforeach()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(expect_first_line file regex)
  file(STRINGS ${SOURCE}/${file} lines LIMIT_COUNT 1)
  string(REGEX MATCH "${regex}" match "${lines}")
  if(NOT match OR NOT CMAKE_MATCH_1 STREQUAL VERSION)
    disagree("${file}: first line ${lines}")
  endif()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(check_version)
  foreach(page doc/Quorvane2.1 doc/Quorvane.1)
    expect_version(${page} "^\\.TH [^ ]+ 1 \"[^\"]*\" \"Quorvane ([^\"]*)\"")
  endforeach()
  expect_first_line(NEWS "^Quorvane ([^ ]+) ")
  expect_first_line(packaging/debian/changelog "^quorvane \\(([^)]+)\\) ")
  expect_version(README.md "quorvane_([0-9][^_]*)_amd64\\.deb")
  expect_version(README.md "quorvane_([0-9][^_]*)_arm64\\.deb")
  expect_version(README.md "quorvane-([0-9][^-]*)\\.tar\\.gz")
  expect_version(README.md "quorvane-([0-9][^-]*)-win32")
  expect_version(README.md "quorvane-([0-9][^-]*)-win64")
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

# ---- codes ----

# The numbers in `text`, a range such as 205-207 spelt out, sorted.
function(codes_in text out)
  set(codes "")
  string(REGEX MATCHALL "[0-9]+(-[0-9]+)?" found "${text}")
  foreach(item IN LISTS found)
    if(item MATCHES "^([0-9]+)-([0-9]+)$")
      foreach(code RANGE ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
        list(APPEND codes ${code})
      endforeach()
    else()
      list(APPEND codes ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES codes)
  list(SORT codes COMPARE NATURAL)
  set(${out} "${codes}" PARENT_SCOPE)
endfunction()

function(expect_codes where found expected)
  codes_in("${found}" found)
  set(missing ${expected})
  set(extra ${found})
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  if(expected)
    list(REMOVE_ITEM extra ${expected})
  endif()
  if(missing OR extra)
    string(REPLACE ";" " " missing "${missing}")
    string(REPLACE ";" " " extra "${extra}")
    disagree("${where}: the programs give codes it lacks (${missing}), it lists codes they never give (${extra})")
  endif()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(check_codes)
  # The codes the frame gives of its own (frame/core/Codes.h) that a run of
  # either program can end with: a token that is no number, n out of range.
  file(READ ${SOURCE}/frame/core/Codes.h codes_h)
  set(frame_codes "")
  foreach(name InvalidNumber RangeError)
    if(NOT codes_h MATCHES "${name} = ([0-9]+);")
      disagree("frame/core/Codes.h: no ${name}")
    endif()
    list(APPEND frame_codes ${CMAKE_MATCH_1})
  endforeach()
  # The fault table (FaultCode in frame/core/ProgramFrame.cpp): each cause's
  # code. No signal of Linux stands for the bound trap.
  file(READ ${SOURCE}/frame/core/ProgramFrame.cpp frame_cpp)
  if(NOT frame_cpp MATCHES "int32_t FaultCode\\([^)]*\\) {(.*)\n}\n")
    message(FATAL_ERROR "frame/core/ProgramFrame.cpp: no FaultCode")
  endif()
  string(REGEX REPLACE "\n}\n.*" "" fault_table "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "case [A-Za-z]+:|return [0-9]+" steps "${fault_table}")
  set(causes "")
  set(linux_faults "")
  set(windows_faults "")
  foreach(step IN LISTS steps)
    if(step MATCHES "^case ([A-Za-z]+):$")
      list(APPEND causes ${CMAKE_MATCH_1})
    elseif(step MATCHES "^return ([0-9]+)$")
      list(APPEND windows_faults ${CMAKE_MATCH_1})
      list(REMOVE_ITEM causes BoundTrap)
      if(causes)
        list(APPEND linux_faults ${CMAKE_MATCH_1})
      endif()
      set(causes "")
    endif()
  endforeach()
  if(NOT windows_faults)
    message(FATAL_ERROR "frame/core/ProgramFrame.cpp: no code in FaultCode")
  endif()
  # The system's error numbers that the documents explain: on Linux ENOENT,
  # EWOULDBLOCK (another run's lock), EACCES, EISDIR, EFBIG, ENOSPC and EPIPE;
  # on Windows ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
  # ERROR_SHARING_VIOLATION and ERROR_DISK_FULL, and 3, with which the C
  # library ends an abort itself.
  set(linux_system 2 11 13 21 27 28 32)
  set(windows_system 2 3 5 32 112)
  set(linux 0 ${linux_system} ${frame_codes} ${linux_faults})
  set(windows 0 ${windows_system} ${frame_codes} ${windows_faults})
  foreach(system linux windows)
    codes_in("${${system}}" ${system})
  endforeach()

  # README.md: the table whose head is | Meaning | Linux | Windows |.
  read_document(README.md readme)
  string(REGEX MATCH "\n\\| Meaning \\| Linux \\| Windows \\|\n[^\n]*\n(\\|[^\n]*\n)+" table "${readme}")
  if(NOT table)
    disagree("README.md: no table of codes (| Meaning | Linux | Windows |)")
  endif()
  # A cell's semicolons would split the rows as a CMake list.
  string(REPLACE ";" "," table "${table}")
  string(REGEX MATCHALL "\\|[^\n]*\\|[^|\n]*\\|[^|\n]*\\|\n" rows "${table}")
  list(REMOVE_AT rows 0 1)
  set(linux_cells "")
  set(windows_cells "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\\|([^|\n]*)\\|([^|\n]*)\\|\n$" cells "${row}")
    set(linux_cell "${CMAKE_MATCH_1}")
    set(windows_cell "${CMAKE_MATCH_2}")
    string(APPEND linux_cells " ${linux_cell}")
    if(windows_cell MATCHES "the same")
      set(windows_cell "${linux_cell}")
    endif()
    string(APPEND windows_cells " ${windows_cell}")
  endforeach()
  expect_codes("README.md, the codes table's Linux column" "${linux_cells}" "${linux}")
  expect_codes("README.md, the codes table's Windows column" "${windows_cells}" "${windows}")

  # The man pages: 0 in the first line of EXIT STATUS, then one tagged
  # paragraph (.TP, then .B CODES) for each code or group of codes.
  foreach(page doc/Quorvane2.1 doc/Quorvane.1)
    read_document(${page} text)
    string(REPLACE "\\-" "-" text "${text}")
    if(NOT text MATCHES "\n\\.SH \"EXIT STATUS\"\n([^\n]*)\n(.*)")
      disagree("${page}: no EXIT STATUS")
      continue()
    endif()
    set(first "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\n\\.SH .*" "" section "${CMAKE_MATCH_2}")
    set(found "")
    if(first MATCHES "^0 ")
      set(found 0)
    endif()
    string(REGEX MATCHALL "\n\\.TP\n\\.B [0-9][-0-9, ]*\n" tags "\n${section}")
    expect_codes("${page}, EXIT STATUS" "${found} ${tags}" "${linux}")
  endforeach()

  # The Windows README.txt: the exit codes, each line of the list beginning
  # with its codes right-aligned in six places, up to the line on other codes.
  read_document(packaging/windows/README.txt.in text)
  if(NOT text MATCHES "exit codes [^:]*:\n\n(.*)\nOther codes are")
    disagree("packaging/windows/README.txt.in: no list of exit codes")
  endif()
  string(REGEX MATCHALL "\n     [0-9]|\n    [0-9][0-9]|\n   [0-9][0-9][0-9][0-9, ]*" tags "\n${CMAKE_MATCH_1}")
  expect_codes("packaging/windows/README.txt.in, the exit codes" "${tags}" "${windows}")
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

# ---- release files ----

# Disagrees where `named`, the release files a document names, are not
# those that cmake/ReleaseFiles.cmake lists, each once.
function(expect_release_files where named)
  include(${SOURCE}/cmake/ReleaseFiles.cmake)
  quorvane_release_files(${VERSION} trees expected)
  set(missing ${expected})
  set(extra ${named})
  if(named)
    list(REMOVE_ITEM missing ${named})
  endif()
  list(REMOVE_ITEM extra ${expected})
  set(distinct ${named})
  list(REMOVE_DUPLICATES distinct)
  list(LENGTH distinct distinct_count)
  list(LENGTH named named_count)
  if(missing OR extra OR NOT distinct_count EQUAL named_count)
    string(REPLACE ";" " " missing "${missing}")
    string(REPLACE ";" " " extra "${extra}")
    disagree("${where}: the release makes files it does not name (${missing}), "
             "it names files the release does not make (${extra}); ${distinct_count} of its ${named_count} names are distinct")
  endif()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(check_release_files)
  read_document(NEWS news)
  # The first entry: up to the next heading line.
  string(REGEX REPLACE "^[^\n]*\n=+\n" "" entry "${news}")
  string(REGEX REPLACE "\n[^\n]+\n=+\n.*" "" entry "${entry}")
  string(REGEX MATCHALL "quorvane[-_][A-Za-z0-9._+~-]*\\.(deb|zip|tar\\.gz|tar\\.xz)|SHA256SUMS" named "${entry}")
  # A file may stand in more than one sentence of the entry.
  list(REMOVE_DUPLICATES named)
  expect_release_files("NEWS, the first entry" "${named}")
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(check_release_table)
  read_document(doc/Design.md design)
  string(REPLACE ";" "\\;" design "${design}")
  string(REPLACE "\n" ";" lines "${design}")
  set(in_table OFF)
  set(named "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\| release file \\|")
      set(in_table ON)
    elseif(in_table AND NOT line MATCHES "^\\|")
      break()
    elseif(in_table AND line MATCHES "^\\| ([^|]*) \\|")
      string(REGEX MATCHALL "`[^`]+`" names "${CMAKE_MATCH_1}")
      foreach(name IN LISTS names)
        string(REPLACE "`" "" name "${name}")
        string(REPLACE "VERSION" "${VERSION}" name "${name}")
        list(APPEND named ${name})
      endforeach()
    endif()
  endforeach()
  if(in_table)
    expect_release_files("doc/Design.md, the table of release files" "${named}")
  else()
    disagree("doc/Design.md has no table of release files (a row beginning \"| release file |\")")
  endif()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

# ---- error lines ----

set(hex8 "[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]")
set(error_line "Runtime error [ 0-9][ 0-9][0-9] at ${hex8}")

# The error line that `program` prints (without its line end) in a fresh
# directory: without input.txt ("none"), with a directory of that name
# ("directory"), or with input.txt holding the text after "input:".
function(line_of_run program situation out)
  set(dir ${WORK}/run)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  if(situation STREQUAL "directory")
    file(MAKE_DIRECTORY ${dir}/input.txt)
  elseif(situation MATCHES "^input:(.*)")
    file(WRITE ${dir}/input.txt "${CMAKE_MATCH_1}")
  endif()
  # Into a file, read as bytes: as text, CMake reads CR LF as LF.
  execute_process(COMMAND ${WINE} ${program} WORKING_DIRECTORY ${dir}
    OUTPUT_FILE ${WORK}/printed RESULT_VARIABLE status TIMEOUT 120)
  file(READ ${WORK}/printed bytes HEX)
  file(REMOVE_RECURSE ${dir} ${WORK}/printed)
  string(REGEX REPLACE "0d0a$" "" line_bytes "${bytes}")
  string(LENGTH "${line_bytes}" length)
  set(printed "")
  if(length EQUAL 58 AND NOT line_bytes STREQUAL bytes)
    foreach(at RANGE 0 56 2)
      string(SUBSTRING "${line_bytes}" ${at} 2 byte)
      math(EXPR byte "0x${byte}")
      string(ASCII ${byte} character)
      string(APPEND printed "${character}")
    endforeach()
  endif()
  if(NOT printed MATCHES "^${error_line}$")
    message(FATAL_ERROR "${program} (${situation}) printed the bytes ${bytes}, exit ${status}: "
                        "no 31-byte error line")
  endif()
  set(${out} "${printed}" PARENT_SCOPE)
endfunction()

# With MEND, `file` (relative to SOURCE) gets `new` in place of every `old`,
# and the difference is no disagreement: the documents follow the build.
# Returns in `mended` whether it did.
function(mend file old new mended)
  set(${mended} FALSE PARENT_SCOPE)
  if(MEND AND NOT DRIFT)
    file(READ ${SOURCE}/${file} text)
    string(REPLACE "${old}" "${new}" mended_text "${text}")
    if(NOT mended_text STREQUAL text)
      file(WRITE ${SOURCE}/${file} "${mended_text}")
      message("${file}: ${old} -> ${new}")
    endif()
    set(${mended} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Each example error line of `file` (at least one) is `printed`, the line of
# `program` in `situation`; a man page's escaped blanks are read as blanks.
# The line's location comes from `source` (relative to SOURCE), where it
# follows `before`: a location that differs is mended there.
function(expect_error_line file printed program situation source before)
  read_document(${file} text)
  string(REPLACE "\\ " " " text "${text}")
  string(REGEX MATCHALL "${error_line}" shown "${text}")
  if(NOT shown)
    disagree("${file}: no example error line")
  endif()
  foreach(line IN LISTS shown)
    if(NOT line STREQUAL printed)
      string(REGEX REPLACE ".* at " "" old "${line}")
      string(REGEX REPLACE ".* at " "" new "${printed}")
      string(REGEX REPLACE " at .*" "" line_code "${line}")
      string(REGEX REPLACE " at .*" "" printed_code "${printed}")
      set(mended FALSE)
      if(line_code STREQUAL printed_code)
        mend(${source} "${before}${old}" "${before}${new}" mended)
      endif()
      if(NOT mended)
        get_filename_component(name ${program} NAME)
        disagree("${file} shows \"${line}\"; ${name} (${situation}) prints \"${printed}\": "
                 "write ${new} for ${old} in ${source} (the target mend_documents does)")
      endif()
    endif()
  endforeach()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

# `addr2line` of `address` on `program` names the check right after the open
# of input.txt in ordered/Quorvane2.cpp.
function(expect_names_open_check program address)
  execute_process(COMMAND ${ADDR2LINE} -e ${program} ${address}
    OUTPUT_VARIABLE named OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ ${SOURCE}/ordered/Quorvane2.cpp source)
  string(FIND "${source}" "\n    OpenForReading(InputFile);\n" open)
  string(SUBSTRING "${source}" 0 ${open} before)
  string(REGEX MATCHALL "\n" lines "${before}")
  list(LENGTH lines check)
  math(EXPR check "${check} + 3")
  if(NOT named MATCHES "ordered/Quorvane2\\.cpp:${check}( |$)")
    disagree("${ADDR2LINE} -e ${program} ${address} names ${named}, not ordered/Quorvane2.cpp:${check}, the check after the open")
  endif()
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(check_error_lines)
  if(NOT DOCUMENTED)
    message("Skipped: the documents show the lines of the example build (g++ 12, amd64, "
            "Release, hardened, no sanitizer), and this build is another")
    return()
  endif()
  line_of_run(${QUORVANE2} none missing)
  expect_error_line(README.md "${missing}" ${QUORVANE2} "no input.txt" README.md " at ")
  line_of_run(${QUORVANE2} directory directory)
  expect_error_line(doc/Quorvane2.1 "${directory}" ${QUORVANE2} "input.txt a directory"
    doc/Quorvane2.1 "at\\ ")
  line_of_run(${QUORVANE} "input:x\r\n" malformed)
  expect_error_line(doc/Quorvane.1 "${malformed}" ${QUORVANE} "input.txt holding x"
    doc/Quorvane.1 "at\\ ")

  # The README's addr2line names the location of its example line.
  read_document(README.md readme)
  string(REGEX MATCHALL "(addr2line -e[ \n]+[^ \n`]*Quorvane2|info line \\*)[ \n]*0x[0-9A-Fa-f]+" commands "${readme}")
  if(NOT commands MATCHES "build/example/ordered/Quorvane2")
    disagree("README.md: no addr2line of build/example/ordered/Quorvane2")
  endif()
  string(REGEX REPLACE ".* at 0*" "" location "${missing}")
  foreach(command IN LISTS commands)
    string(REGEX REPLACE ".*0x" "" shown "${command}")
    string(TOUPPER "${shown}" shown)
    if(NOT shown STREQUAL location)
      mend(README.md "0x${shown}" "0x${location}" mended)
      if(NOT mended)
        disagree("README.md: ${command}, where the example line's location is 0x${location}")
      endif()
    endif()
  endforeach()
  expect_names_open_check(${QUORVANE2} 0x${location})
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

function(check_windows_error_line)
  if(NOT DOCUMENTED)
    message("Skipped: the Windows README.txt and doc/Windows.md show the lines of the "
            "Windows presets' build (MinGW g++ 12, Release, hardened), and this build is another")
    return()
  endif()
  line_of_run(${PROGRAM} none missing)
  string(REGEX REPLACE ".* at " "" location "${missing}")
  expect_error_line(${README_TXT} "${missing}" ${PROGRAM} "no input.txt"
    cmake/Packaging.cmake "set(QUORVANE_WINDOWS_EXAMPLE_LOCATION ")
  # doc/Windows.md's addr2line of this build wants the image base added.
  math(EXPR address "0x${IMAGE_BASE} + 0x${location}" OUTPUT_FORMAT HEXADECIMAL)
  string(TOUPPER "${address}" address)
  string(REPLACE "0X" "0x" address "${address}")
  if(BITS EQUAL 64)
    set(tool x86_64-w64-mingw32-addr2line)
  else()
    set(tool i686-w64-mingw32-addr2line)
  endif()
  foreach(file doc/Windows.md ${README_TXT})
    read_document(${file} text)
    string(REGEX MATCHALL "${tool} -e Quorvane2.exe 0x[0-9A-Fa-f]+" commands "${text}")
    if(NOT commands)
      disagree("${file}: no ${tool} -e Quorvane2.exe")
    endif()
    foreach(command IN LISTS commands)
      string(REGEX REPLACE ".* " "" shown "${command}")
      if(NOT shown STREQUAL address)
        if(file STREQUAL "doc/Windows.md")
          mend(${file} "${shown}" "${address}" mended)
        else()
          # README.txt's follows its line, configured from the location.
          set(mended ${MEND})
        endif()
        if(NOT mended)
          disagree("${file}: ${command}, where this build's example line wants ${address}")
        endif()
      endif()
    endforeach()
  endforeach()
  expect_names_open_check(${PROGRAM} ${address})
  set(disagreements "${disagreements}" PARENT_SCOPE)
endfunction()

foreach(fact IN LISTS FACTS)
  cmake_language(CALL check_${fact})
endforeach()
if(disagreements)
  # Unformatted, so that each line can be copied as it stands.
  message("Documents that disagree with the code or the build:\n${disagreements}")
  message(FATAL_ERROR "The documents disagree with the code or the build (above).")
endif()
