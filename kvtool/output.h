#pragma once
// kvtool's text for people: answers on stdout, messages on stderr. To a
// console the text goes as UTF-16 through WriteConsoleW, so names show right
// whatever the console's code page; redirected to a file or a pipe it is
// UTF-8 (no byte-order mark). "\n" is written as CR LF. Nothing is buffered:
// answers and messages keep their order, and raw data written to stdout in
// between is never mixed into text.
#include <string>
#include <string_view>

namespace kvtool {

// The process exit statuses: 0 yes or done, 1 no (a property that does not
// read, a JPEG without an orientation), 2 any error.
enum ExitStatus : int { kExitDone = 0, kExitNo = 1, kExitError = 2 };

void PrintOut(const std::wstring& text);
void PrintErr(const std::wstring& text);

// `status`, or "kvtool: cannot write stdout: <why>" and kExitError when any
// PrintOut could not write all of its text (a full disk, a closed pipe).
// Raw data written with Stream reports its own failures.
int WithStdoutChecked(int status);

// "kvtool: <message>" on stderr; returns kExitError.
int Fail(const std::wstring& message);
// A usage error in one line, pointing at the help; returns kExitError.
int UsageError(const std::wstring& what);

// "kvtool: out of memory" without allocating anything; returns kExitError.
int FailOutOfMemory() noexcept;

// Bytes as text: UTF-8 where they are, each byte as its own character where
// not (export names, resource keys).
std::wstring FromBytes(std::string_view bytes);

}  // namespace kvtool
