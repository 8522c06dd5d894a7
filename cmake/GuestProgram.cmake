# Guest test programs: MIPS sources under tests/guest/ built into PS-X EXE files.
set(PSXZORV_GUEST_OUTPUT_DIR "${CMAKE_BINARY_DIR}/guest")

find_program(PSXZORV_GUEST_CC mipsel-linux-gnu-gcc)
if(NOT PSXZORV_GUEST_CC)
  message(STATUS "mipsel-linux-gnu-gcc not found: guest test programs are not built")
  set(PSXZORV_HAVE_GUEST 0)
  return()
endif()
set(PSXZORV_HAVE_GUEST 1)

set(PSXZORV_GUEST_FLAGS -march=r3000 -msoft-float -mno-abicalls -fno-pic -G0 -ffreestanding -nostdlib
    -O2 -Wall -Wextra)
set(PSXZORV_GUEST_SOURCE_DIR "${PROJECT_SOURCE_DIR}/tests/guest")

add_custom_target(guest_programs ALL)

# psxzorv_guest_program(<name> SOURCES <file>...): compiles the C/assembly sources (paths relative
# to the calling folder) with crt0.S, links them by psx.ld into <name>.elf and writes <name>.exe,
# both in PSXZORV_GUEST_OUTPUT_DIR. Sources include from tests/guest/ and from the project's root
# (the demo's GTE view, "demo/gte_view.h").
function(psxzorv_guest_program name)
  cmake_parse_arguments(GUEST "" "" "SOURCES" ${ARGN})
  set(object_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}.objects")
  set(elf "${PSXZORV_GUEST_OUTPUT_DIR}/${name}.elf")
  set(exe "${PSXZORV_GUEST_OUTPUT_DIR}/${name}.exe")
  set(linker_script "${PSXZORV_GUEST_SOURCE_DIR}/psx.ld")

  set(objects)
  foreach(source "${PSXZORV_GUEST_SOURCE_DIR}/crt0.S" ${GUEST_SOURCES})
    get_filename_component(source "${source}" ABSOLUTE)
    get_filename_component(stem "${source}" NAME)
    set(object "${object_dir}/${stem}.o")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${object_dir}"
      COMMAND ${PSXZORV_GUEST_CC} ${PSXZORV_GUEST_FLAGS} -I${PSXZORV_GUEST_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}
              -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}"
      DEPFILE "${object}.d"
      COMMENT "Guest compile ${name}: ${stem}"
      VERBATIM)
    list(APPEND objects "${object}")
  endforeach()

  add_custom_command(
    OUTPUT "${elf}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PSXZORV_GUEST_OUTPUT_DIR}"
    COMMAND ${PSXZORV_GUEST_CC} ${PSXZORV_GUEST_FLAGS} -no-pie -Wl,--build-id=none
            -Wl,-T,${linker_script} ${objects} -o "${elf}"
    DEPENDS ${objects} "${linker_script}"
    COMMENT "Guest link ${name}.elf"
    VERBATIM)
  add_custom_command(
    OUTPUT "${exe}"
    COMMAND psxexe "${elf}" "${exe}"
    DEPENDS "${elf}" psxexe
    COMMENT "Guest PS-X EXE ${name}.exe"
    VERBATIM)

  add_custom_target(guest_${name} DEPENDS "${exe}")
  add_dependencies(guest_programs guest_${name})
endfunction()

# psxzorv_guest_compile(<out_var> <object_dir> "<flags>" <file>...): compiles guest C/assembly
# sources (relative to the calling folder, which is also on the include path) with the given flags
# into <object_dir>; sets <out_var> to the object files. For guest code with its own start-up and
# linker script (the open BIOS, the demo disc's program).
function(psxzorv_guest_compile out_var object_dir flags)
  set(objects)
  foreach(source ${ARGN})
    get_filename_component(source "${source}" ABSOLUTE)
    get_filename_component(stem "${source}" NAME)
    set(object "${object_dir}/${stem}.o")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${object_dir}"
      COMMAND ${PSXZORV_GUEST_CC} ${flags} -I${CMAKE_CURRENT_SOURCE_DIR} -MD -MF "${object}.d" -c "${source}"
              -o "${object}"
      DEPENDS "${source}"
      DEPFILE "${object}.d"
      COMMENT "Guest compile ${stem}"
      VERBATIM)
    list(APPEND objects "${object}")
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
