/* wscull: screen-edge culls, a keep compare, a culling branch and a view-cone compare of an object,
   with the words the host tests look for to place widescreen sites on them. */
#ifndef PSXZORV_TESTS_GUEST_WSCULL_H
#define PSXZORV_TESTS_GUEST_WSCULL_H

/* slti $t0, $a1, 320 with $a1 = 350: a right-edge cull. */
#define WSCULL_SLTI_WORD 0x28A80140u
/* slt $t1, $a2, $a3 with 350 < 320: a compare a keep site forces. */
#define WSCULL_SLT_WORD 0x00C7482Au
/* bltz $a0 with $a0 = -40: a left-edge culling branch. */
#define WSCULL_BLTZ_WORD 0x04800002u
/* slti $t2, $s4, 0 with $s4 = -1: the title's cone compare culls the object. */
#define WSCULL_CONE_WORD 0x2A8A0000u
/* The object ($s0), its position x ($s1), z ($s2), y ($s3), and the camera's forward vector. */
#define WSCULL_OBJECT 0x80120000u
#define WSCULL_OBJECT_X 1200
#define WSCULL_OBJECT_Z 1000
#define WSCULL_FORWARD_ADDR 0x80120100u

#endif
