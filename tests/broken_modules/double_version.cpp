// A module whose Version export returns a double where the host reads a float,
// as one does that declares the export itself: on x86-64 the host reads the
// low half of the double's bits.
#if defined(_WIN32)
#  define OWN_EXPORT extern "C" __declspec(dllexport)
#  define OWN_CALL __cdecl
#else
#  define OWN_EXPORT extern "C" __attribute__((visibility("default")))
#  define OWN_CALL
#endif

struct Factory;

OWN_EXPORT const char* OWN_CALL AboutString() { return "A module whose Version is a double."; }
OWN_EXPORT const char* OWN_CALL VersionString() { return "v1.2.0"; }
OWN_EXPORT double OWN_CALL Version() { return 1.2; }  // the fault
OWN_EXPORT int OWN_CALL NumPlugs() { return 0; }
OWN_EXPORT Factory* OWN_CALL Plugin(int) { return nullptr; }
