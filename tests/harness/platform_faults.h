#pragma once
// The host's side of the platform calls the test builds route through the
// test program (frame/checked_calls.h): the probe's CoRegisterMessageFilter
// and the JPEG reader's CreateFileW, ReadFile and CloseHandle. Each goes to
// the platform unless a test asked for it to fail. The files the modules
// open are kept track of until they are really closed; the test main checks
// after every test case that none was left open.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "frame/checked_calls.h"

namespace kvtest {

// The replacements the test builds find beside the checking heap's table.
extern const KVCheckedCalls kPlatformCalls;

enum class PlatformCall { MessageFilter, OpenFile, ReadFile, CloseFile };

// How the failing call fails.
enum class CallFailure {
    Refused,        // a failure before anything was done; nothing written
    DoneYetFailed,  // the platform call made, what it wrote kept, then a failure answered
    ShortRead,      // ReadFile: success with at most `bytes` of the bytes asked for
};

struct PlatformFault {
    PlatformCall call;
    uint64_t nth;  // the n-th such call of the modules from now, 1 for the next
    CallFailure how;
    DWORD bytes = 0;  // ShortRead
};

// One fault at a time; a new one replaces a pending one. The end of every
// test case takes a pending one back.
void FailPlatformCall(const PlatformFault& fault);
void ClearPlatformFault();
// True once the last fault asked for has been met.
bool PlatformFaultMet();

// The modules' calls of each kind so far (a close counts for the files they
// opened only).
uint64_t PlatformCallsMade(PlatformCall call);

// Really closes the files the modules opened and did not close (a refused
// close leaves one); answers how many there were.
size_t CloseFilesLeftOpen();

}  // namespace kvtest
