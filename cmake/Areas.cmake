# One static library per area. Sources are every .cpp/.c below the area's folder,
# except frontend/main/ and setup/main/ which hold the process entries of the executables.
function(psxzorv_area name)
  cmake_parse_arguments(AREA "" "" "DEPENDS" ${ARGN})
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
  set_property(GLOBAL APPEND PROPERTY PSXZORV_AREAS psxzorv_${name})

endfunction()

# Every area library, top of the stack first, for executables that link them all.
function(psxzorv_all_areas out)
  get_property(areas GLOBAL PROPERTY PSXZORV_AREAS)
  list(REVERSE areas)
  set(${out} ${areas} PARENT_SCOPE)
endfunction()
