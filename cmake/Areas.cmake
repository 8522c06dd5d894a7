# One static library per area. Sources are every .cpp/.c below the area's folder,
# except frontend/main/ and setup/main/ which hold the process entries of the executables. `PCH`
# names headers most of an area's C++ files include, compiled once for the area.
function(psxzorv_area name)
  cmake_parse_arguments(AREA "" "" "DEPENDS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(frontend|setup)/main/")
  if(NOT sources)
    return()
  endif()
  set(depends)
  foreach(dep ${AREA_DEPENDS})
    if(NOT dep MATCHES "^psxzorv_" OR TARGET ${dep})
      list(APPEND depends ${dep})
    endif()
  endforeach()
  add_library(psxzorv_${name} STATIC ${sources})
  target_include_directories(psxzorv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(psxzorv_${name} PUBLIC ${depends})
  if(AREA_PCH)
    target_precompile_headers(psxzorv_${name} PRIVATE ${AREA_PCH})
    set_property(TARGET psxzorv_${name} PROPERTY CXX_COMPILER_LAUNCHER ${psxzorv_pch_launcher})
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(c_sources)
      set_source_files_properties(${c_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY PSXZORV_AREAS psxzorv_${name})

endfunction()

# Every area library, top of the stack first, for executables that link them all.
function(psxzorv_all_areas out)
  get_property(areas GLOBAL PROPERTY PSXZORV_AREAS)
  list(REVERSE areas)
  set(${out} ${areas} PARENT_SCOPE)
endfunction()
