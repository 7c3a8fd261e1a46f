/* A library for the dynamic library tests: one exported function. */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int velmorane_test_answer(void) { return 42; }
