// The entry point does nothing: the module's one static object (the dispatch
// helper) is constructed by the run time before this runs and destroyed after
// process detach returns.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
