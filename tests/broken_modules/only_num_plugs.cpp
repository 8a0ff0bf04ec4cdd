// A module that exports NumPlugs alone: the other four exports are missing.
#if defined(_WIN32)
#  define ONLY_EXPORT extern "C" __declspec(dllexport)
#  define ONLY_CALL __cdecl
#else
#  define ONLY_EXPORT extern "C" __attribute__((visibility("default")))
#  define ONLY_CALL
#endif

ONLY_EXPORT int ONLY_CALL NumPlugs() { return 0; }
