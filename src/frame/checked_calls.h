#pragma once
// The platform calls of the test builds that a test host may fail or watch:
// the probe's CoRegisterMessageFilter and the JPEG reader's file calls. The
// host offers them beside its checking heap (KVCheckedHeap::calls); a host
// without them, or an entry left null, leaves that call to the platform.
#include <windows.h>
#include <objbase.h>

extern "C" {

// Each in place of the platform function of the same name and signature.
struct KVCheckedCalls {
    decltype(&::CoRegisterMessageFilter) coRegisterMessageFilter;
    decltype(&::CreateFileW) createFileW;
    decltype(&::ReadFile) readFile;
    decltype(&::CloseHandle) closeHandle;
};

}  // extern "C"
