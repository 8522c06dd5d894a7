# Guest test programs: MIPS sources under tests/guest/ built into PS-X EXE files.
set(PSXZORV_GUEST_OUTPUT_DIR "${CMAKE_BINARY_DIR}/guest")
