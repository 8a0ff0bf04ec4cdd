// A Windows module whose DllMain refuses to attach, so that LoadLibraryW fails
// with the loader's own error (ERROR_DLL_INIT_FAILED) after finding the file
// and every import: the error nodehost gives is the system's text for it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) { return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE; }
