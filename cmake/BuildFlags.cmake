# The flags every build of the project takes, whatever its type or preset.

# An error line's location is looked up in the build tree's copy of a
# program (addr2line), so every build carries the line table; the installed
# programs are stripped of it.
add_compile_options(-g)

# The release files are the same bytes wherever they are built: their
# programs name no folder of the machine that built them, in the debug
# information or in the build-id (a hash of the whole program before it is
# stripped). The source folder is written as /usr/src/quorvane-VERSION, where
# the source archive unpacks, so a debugger finds the sources there (or
# anywhere else with gdb's `set substitute-path`). Other builds keep their
# real paths, which the code never reads: the programs compile to the same
# instructions either way. It comes before every target, so that each one
# takes it, the Windows stack guard below as well.
option(QUORVANE_REPRODUCIBLE "Write the source folder as /usr/src/quorvane-VERSION in the programs (the release files' builds)" OFF)
if(QUORVANE_REPRODUCIBLE)
  set(source_path /usr/src/quorvane-${PROJECT_VERSION})
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE binary_dir_inside)
  if(NOT binary_dir_inside)
    add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=${source_path}/build)
  endif()
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${source_path})
endif()

# Hardening, as Debian's packaging builds (dpkg-buildflags with
# hardening=+all), in every build and not only in the release files: the
# tests pin fault locations and stack behaviour, so they run on the code that
# ships. It costs a listing about 3 % more instructions (callgrind, n = 10),
# a millisecond of user time at n = 11, below what the user time can show.
option(QUORVANE_HARDENING "Build with the stack protector, _FORTIFY_SOURCE, control-flow protection and the linker's protections" ON)
if(QUORVANE_HARDENING)
  add_compile_options(-Wformat -Werror=format-security)
  if(WIN32)
    # The strong stack protector with a guard of the program's own
    # (frame/platform/win32/StackGuard.cpp), linked into every program and
    # test ahead of any library: MinGW's own (libssp) seeds its guard through
    # ADVAPI32's CryptoAPI at every start, which made a good run of n = 3
    # under Wine take 71.7 ms instead of 44.9 (this guard's: 43.6; medians
    # of 20 interleaved runs, doc/Design.md). No _FORTIFY_SOURCE: MinGW
    # implements it in libssp as well, whose guard and failure would clash
    # with these. Stack-clash protection is the system's own: Windows grows
    # a stack only through its guard page, so the compiler probes every
    # frame larger than a page (___chkstk_ms) whatever the flags.
    # Control-flow protection is left out: its branch marks need the linker
    # to declare the program compatible with the processor's shadow stack,
    # or the system's Control Flow Guard tables, and GNU ld writes neither,
    # so nothing would check them.
    add_compile_options(-fstack-protector-strong)
    add_library(quorvane_stack_guard OBJECT ${PROJECT_SOURCE_DIR}/frame/platform/win32/StackGuard.cpp)
    target_link_libraries(quorvane_stack_guard PRIVATE quorvane_warnings)
    link_libraries(quorvane_stack_guard)
    # Address-space layout randomization and a non-executable stack and
    # heap; the 64-bit build may be placed anywhere in its address space.
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_link_options(-Wl,--high-entropy-va)
    endif()
  else()
    add_compile_options(-fstack-protector-strong)
    # The checked forms of the string and memory functions need the
    # optimizer to know the sizes, so a debug build goes without.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    # A large or variable stack frame is touched page by page, so it cannot
    # jump past the guard page into another mapping.
    add_compile_options(-fstack-clash-protection)
    # Indirect branches land only on marked targets, and returns are checked
    # against a shadow stack, where the processor and the system enforce it.
    # The programs' own code carries the marks; the linked program does not
    # claim them as long as the C library's start files lack them (Debian 12's
    # do, so hardening-check reports it missing there, as for every program
    # of that release), and marking it by force would claim them for code
    # that has none.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
      add_compile_options(-fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      add_compile_options(-mbranch-protection=standard)
    endif()
    # A position-independent program, and relocations read-only and bound at
    # the start.
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()

if(WIN32)
  # A PE header holds the link's time unless told not to.
  add_link_options(-Wl,--no-insert-timestamp)
  # The oldest Windows the programs run on is Vista (6.0), the first with
  # the functions they import (GetTickCount64, SetThreadStackGuarantee); the
  # linker's defaults would claim Windows NT 4.0 or XP x64.
  add_link_options(-Wl,--major-os-version,6 -Wl,--minor-os-version,0
                   -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0)
endif()
