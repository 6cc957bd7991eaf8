# Tools that run on the build machine during the build (the generators in
# native/tools). A native build compiles them with everything else. A
# cross-build cannot run what it compiles, so native/tools is built there as
# a project of its own with the build machine's compiler, into the build tree.
#
# ulmok_host_tool(<name> <command-var> <depends-var>) gives the command that
# runs tool <name> and what a custom command using it must depend on.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING)
  add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/../native/tools" "${CMAKE_BINARY_DIR}/native/tools")
endif()

# The cross-build's tool project is declared once every tool is known, so
# that Ninja knows each tool's file as its product.
function(_ulmok_declare_host_tools)
  include(ExternalProject)
  set(dir "${CMAKE_BINARY_DIR}/host-tools")
  get_property(tools GLOBAL PROPERTY ULMOK_HOST_TOOLS)
  set(products "")
  foreach(tool IN LISTS tools)
    list(APPEND products "${dir}/${tool}")
  endforeach()
  set(werror OFF)
  if(ULMOK_WERROR)
    set(werror ON)
  endif()
  ExternalProject_Add(ulmok_host_tools
    SOURCE_DIR "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../native/tools"
    BINARY_DIR "${dir}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DULMOK_WERROR=${werror}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${products}
    USES_TERMINAL_BUILD OFF)
endfunction()

function(ulmok_host_tool name command_var depends_var)
  if(NOT CMAKE_CROSSCOMPILING)
    set(${command_var} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
    set(${depends_var} ${name} PARENT_SCOPE)
    return()
  endif()
  get_property(tools GLOBAL PROPERTY ULMOK_HOST_TOOLS)
  if(NOT tools)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _ulmok_declare_host_tools)
  endif()
  if(NOT name IN_LIST tools)
    set_property(GLOBAL APPEND PROPERTY ULMOK_HOST_TOOLS ${name})
  endif()
  set(${command_var} "${CMAKE_BINARY_DIR}/host-tools/${name}" PARENT_SCOPE)
  set(${depends_var} ulmok_host_tools "${CMAKE_BINARY_DIR}/host-tools/${name}" PARENT_SCOPE)
endfunction()
