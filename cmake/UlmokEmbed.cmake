# ulmok_embed_text(<target> <namespace> <variable> <file>)
# Compiles <file> into <target> as `inline constexpr std::string_view`
# <namespace>::<variable>, declared in the generated header <variable>.hpp
# (on the target's include path).
#
# A script (*.js) goes in without its whole-line `//` comments and without the
# indentation of its lines: the program carries less and pages parse less.
# Lines stay lines, so no statement runs into the next. A script with a
# template literal or a line continuation, whose line breaks and spaces may be
# part of a string, is refused.
function(ulmok_embed_text target ns variable file)
  get_filename_component(file "${file}" ABSOLUTE)
  file(READ "${file}" content)
  if(file MATCHES "\\.js$")
    # Every line starts after a line break here, the first one included.
    set(content "\n${content}")
    string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" content "${content}")
    if(content MATCHES "`" OR content MATCHES "\\\\\n")
      message(FATAL_ERROR "${file}: a template literal or a line continuation cannot be embedded "
                          "without its layout; write the string another way")
    endif()
    string(REGEX REPLACE "\n[ \t]+" "\n" content "${content}")
    string(SUBSTRING "${content}" 1 -1 content)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(out "${dir}/${variable}.hpp")
  set(text "// Generated from ${file}; do not edit.\n#pragma once\n#include <string_view>\nnamespace ${ns} {\ninline constexpr std::string_view ${variable} = R\"ulmok_embedded(${content})ulmok_embedded\";\n}\n")
  set(old "")
  if(EXISTS "${out}")
    file(READ "${out}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${out}" "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
