# The build's identity beside the program: the code generator's hash, read from its one definition
# in the runtime. The launcher tells from it which save states and replays this build made.
file(STRINGS "${PROJECT_SOURCE_DIR}/runtime/overlay/overlay_cache.h" psxzorv_codegen_hash_line
     REGEX "^#define OVERLAY_CODEGEN_HASH 0x[0-9A-Fa-f]+u?$")
string(REGEX REPLACE "^#define OVERLAY_CODEGEN_HASH (0x[0-9A-Fa-f]+)u?$" "\\1" psxzorv_codegen_hash
       "${psxzorv_codegen_hash_line}")
if(NOT psxzorv_codegen_hash MATCHES "^0x[0-9A-Fa-f]+$")
  message(FATAL_ERROR "runtime/overlay/overlay_cache.h defines no OVERLAY_CODEGEN_HASH")
endif()
set(psxzorv_build_identity "${CMAKE_BINARY_DIR}/build_identity/overlay_codegen_hash.h")
file(CONFIGURE OUTPUT "${psxzorv_build_identity}"
     CONTENT "// The code generator this build was made with.\n#define PSX_OVERLAY_CODEGEN_HASH ${psxzorv_codegen_hash}\n")
add_custom_command(
  TARGET psxzorv POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${psxzorv_build_identity}"
          "$<TARGET_FILE_DIR:psxzorv>/overlay_codegen_hash.h"
  VERBATIM)
