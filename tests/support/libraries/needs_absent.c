/* A library whose dependency cannot be found when it is loaded. */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#define IMPORT __declspec(dllimport)
#else
#define EXPORT __attribute__((visibility("default")))
#define IMPORT
#endif

IMPORT int velmorane_test_absent(void);

EXPORT int velmorane_test_needs_absent(void) { return velmorane_test_absent() + 1; }
