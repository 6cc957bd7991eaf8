# Tests of the application icon: the default window icon against an
# independent decode of its image, the generator's decoder, and (Windows
# build) the resources of the linked executable.
find_program(ULMOK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(_icon_reference "${CMAKE_CURRENT_BINARY_DIR}/generated/icon_reference_pixels.cpp")
add_custom_command(
  OUTPUT "${_icon_reference}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND "${ULMOK_SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/icon_reference.py"
          "${ULMOK_SOURCE_ROOT}/native/icons/32x32.png" "${_icon_reference}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/icon_reference.py" "${ULMOK_SOURCE_ROOT}/native/icons/32x32.png"
  COMMENT "Decoding the 32-pixel icon image with Pillow"
  VERBATIM)
ulmok_add_test(ulmok-content-icon-tests
  SOURCES icon_test.cpp "${_icon_reference}"
  LIBS ulmok_content_icon)
target_include_directories(ulmok-content-icon-tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")

# The generator runs on the build machine only, so its test does too.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME ulmok-content-icon-pixels-decoder
    COMMAND "${ULMOK_SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/icon_pixels_test.py"
            "${ULMOK_SOURCE_ROOT}/native/tools")
  set_tests_properties(ulmok-content-icon-pixels-decoder PROPERTIES LABELS unit TIMEOUT 60)
endif()

if(WIN32)
  if(TARGET ulmok-os)
    set(_pe_program "$<TARGET_FILE:ulmok-os>")
  else()
    # Until the application exists, a bare program carrying the same
    # resources stands in for it.
    add_executable(ulmok-content-pe-probe WIN32 pe_probe.cpp $<TARGET_OBJECTS:ulmok_windows_resources>)
    ulmok_target(ulmok-content-pe-probe)
    set(_pe_program "$<TARGET_FILE:ulmok-content-pe-probe>")
  endif()
  add_test(NAME ulmok-content-pe-resources
    COMMAND "${ULMOK_SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/pe_resources_test.py" "${_pe_program}")
  set_tests_properties(ulmok-content-pe-resources PROPERTIES LABELS unit TIMEOUT 60)
endif()
