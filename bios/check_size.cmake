# Fails the build unless FILE is exactly SIZE bytes (the ROM image must fill the BIOS window).
file(SIZE "${FILE}" actual)
if(NOT actual EQUAL SIZE)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE} is ${actual} bytes, not ${SIZE}: the BIOS outgrew its ROM")
endif()
