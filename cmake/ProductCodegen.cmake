# The product's built-in BIOS backend: at build time the code-generator stand-in describes the
# open BIOS image and writes the backend records and the built-in registry into the build tree;
# the product compiles them and carries the image as bios/openbios.bin beside the executable.
# Programs without them (the tests, but the render-pass tests' product) keep the runtime's empty
# built-in registry.
function(psxzorv_product_codegen)
  if(NOT TARGET openbios)
    message(STATUS "No openbios target: the product has no built-in BIOS backend")
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(root "${CMAKE_BINARY_DIR}/codegen")
  set(out "${root}/psxzorv/generated")
  set(image "${CMAKE_BINARY_DIR}/bios/openbios.bin")
  set(cli "${PROJECT_SOURCE_DIR}/tools/codegen/psxzorv_cli.py")
  set(sources "${out}/OpenBIOS_full.c" "${out}/OpenBIOS_dispatch.c" "${out}/psx_bios_builtin_registry.c")
  # The stand-in reads nothing from the game configuration, but the command line names one.
  file(CONFIGURE OUTPUT "${root}/game.toml"
       CONTENT "# Build-time generation of the built-in BIOS backend: no game settings.\n")
  add_custom_command(
    OUTPUT ${sources} "${out}/psx_bios_module.h"
    COMMAND Python3::Interpreter "${cli}" generate --project-root "${root}" --config "${root}/game.toml"
            --bios "${image}"
    DEPENDS "${cli}" "${image}" openbios
    COMMENT "Generating the built-in BIOS backend from openbios.bin"
    VERBATIM)
  target_sources(psxzorv PRIVATE ${sources})
  # The test builds that enter the netplay authority or carry the render-pass or entry-hook plugin run the same
  # backend, generated once for the product.
  foreach(test_product psxzorv_netplay_authority_product psxzorv_render_pass_product psxzorv_entry_hook_product)
    if(TARGET ${test_product})
      set_source_files_properties(${sources} DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTIES GENERATED TRUE)
      target_sources(${test_product} PRIVATE ${sources})
      add_dependencies(${test_product} psxzorv)
    endif()
  endforeach()
  add_custom_command(
    TARGET psxzorv POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:psxzorv>/bios"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${image}" "$<TARGET_FILE_DIR:psxzorv>/bios/openbios.bin"
    VERBATIM)
endfunction()

# Deferred to the end of the top folder, after every subfolder (the BIOS among them) is read.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL psxzorv_product_codegen)
