// SPU catch-up for callers that render on guest time: no renderer exists yet, so nothing is owed.
extern "C" void spu_catch_up(void) {}
