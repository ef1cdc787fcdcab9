# The fence under the code above the platform interface: the core reaches
# nothing of the platform but Platform.h, and no system header; the listings
# and what their fused forms share reach only the core besides themselves.
# Each folder's files are preprocessed by the build's compiler with their own
# target's include path, so a Windows build checks what its own system's
# branches include. Included by the Linux tests and by the Windows ones.
set(check_includes ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)
set(platform_interface ${PROJECT_SOURCE_DIR}/frame/platform/Platform.h)
set(core ${PROJECT_SOURCE_DIR}/frame/core)
function(quorvane_includes_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 check "" "" "FENCE;FILES;INCLUDES")
  set(includes INCLUDE_DIRECTORIES)
  set(definitions COMPILE_DEFINITIONS)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(includes INTERFACE_INCLUDE_DIRECTORIES)
    set(definitions INTERFACE_COMPILE_DEFINITIONS)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DSTANDARD=${CMAKE_CXX20_STANDARD_COMPILE_OPTION}
            "-DINCLUDES=$<TARGET_PROPERTY:${target},${includes}>;${check_INCLUDES}"
            "-DDEFINITIONS=$<TARGET_PROPERTY:${target},${definitions}>"
            "-DFENCE=${check_FENCE}" "-DFILES=${check_FILES}"
            -P ${check_includes})
endfunction()
quorvane_includes_test(core_includes frame_core
  FENCE ${core} ${platform_interface} FILES ${core} ${platform_interface})
quorvane_includes_test(fused_includes fused_lines
  FENCE ${PROJECT_SOURCE_DIR}/fused ${core} ${platform_interface} FILES ${PROJECT_SOURCE_DIR}/fused)
foreach(listing ordered swap)
  quorvane_includes_test(${listing}_includes ${listing}
    FENCE ${PROJECT_SOURCE_DIR}/${listing} ${PROJECT_SOURCE_DIR}/fused ${core} ${platform_interface}
    FILES ${PROJECT_SOURCE_DIR}/${listing})
endforeach()
# The check itself must see a breach: a core file that reaches the shared
# half by a relative path, one that finds a header of it on an include path
# that holds more than the core's, and one that includes a system header.
set(breach ${CMAKE_CURRENT_LIST_DIR}/includes)
quorvane_includes_test(core_includes_catch_a_relative_path frame_core
  FENCE ${core} ${platform_interface} FILES ${breach}/RelativePath.cpp)
quorvane_includes_test(core_includes_catch_a_wider_include_path frame_core
  FENCE ${core} ${platform_interface} FILES ${breach}/WiderIncludePath.cpp
  INCLUDES ${PROJECT_SOURCE_DIR}/frame/platform/shared)
quorvane_includes_test(core_includes_catch_a_system_header frame_core
  FENCE ${core} ${platform_interface} FILES ${breach}/SystemHeader.cpp)
set_tests_properties(core_includes_catch_a_relative_path PROPERTIES
  PASS_REGULAR_EXPRESSION "RelativePath.cpp includes [^\n]*/frame/platform/shared/EndOfRun.h")
set_tests_properties(core_includes_catch_a_wider_include_path PROPERTIES
  PASS_REGULAR_EXPRESSION "WiderIncludePath.cpp includes [^\n]*/frame/platform/shared/GatherBuffer.h")
set_tests_properties(core_includes_catch_a_system_header PROPERTIES
  PASS_REGULAR_EXPRESSION "SystemHeader.cpp includes <unistd.h>, which is not[^\n]*\n[^\n]*SystemHeader.cpp includes [^\n]*/unistd.h")
