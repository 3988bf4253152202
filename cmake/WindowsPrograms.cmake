# The Windows programs' resources: the icon, drawn from the same SVG as on
# Linux at the sizes Windows asks for (the 256-pixel one stored as PNG, as
# Windows Vista and later read it), the manifest (visual styles, per-monitor
# DPI awareness, UTF-8 as the code page, long paths, the caller's rights) and
# the version; and
# lumak3_windows_program, which makes one program with them.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(icon_pngs)
set(icon_options)
foreach(size IN ITEMS 16 24 32 48 64 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/lumak3-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/packaging/lumak3.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/lumak3.svg VERBATIM)
  list(APPEND icon_pngs ${png})
  if(size EQUAL 256)
    list(APPEND icon_options -r ${png}) # kept as PNG
  else()
    list(APPEND icon_options ${png})
  endif()
endforeach()
set(LUMAK3_ICON ${CMAKE_CURRENT_BINARY_DIR}/lumak3.ico)
add_custom_command(OUTPUT ${LUMAK3_ICON}
  COMMAND ${ICOTOOL} -c -o ${LUMAK3_ICON} ${icon_options}
  DEPENDS ${icon_pngs} VERBATIM)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(LUMAK3_MANIFEST_ARCHITECTURE x86)
else()
  set(LUMAK3_MANIFEST_ARCHITECTURE amd64)
endif()
set(LUMAK3_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/Lumak3.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/toolkit/win32/Lumak3.manifest.in ${LUMAK3_MANIFEST}
  @ONLY)

# The program FILE_NAME (Lumak3.exe, lumak3.com) as the target, from the
# program's sources, with its resources and the description they give.
function(lumak3_windows_program target file_name description)
  set(LUMAK3_FILE_NAME ${file_name})
  set(LUMAK3_FILE_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${file_name}.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/toolkit/win32/Lumak3.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${LUMAK3_ICON};${LUMAK3_MANIFEST}")
  add_executable(${target} Lumak3.cpp ${rc})
  target_compile_definitions(${target} PRIVATE LUMAK3_WINDOW)
  target_link_libraries(${target} PRIVATE Lumak3::window Lumak3::cli Lumak3::options)
  get_filename_component(name ${file_name} NAME_WLE)
  get_filename_component(suffix ${file_name} LAST_EXT)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX ${suffix}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
