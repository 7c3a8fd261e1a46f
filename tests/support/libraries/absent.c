/* A library that the tests leave out of reach, as a missing dependency. */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int velmorane_test_absent(void) { return 7; }
