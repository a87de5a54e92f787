/*
 * Turns a whole input into basE91 text or back with one DLL call, in 8-bit or 16-bit characters.
 * RunBase91 picks the direction and reads the input into one Buffer; Encode or Decode then binds
 * the export it needs, allocates worst-case room, makes the call and writes out just the part that
 * was filled. On the text side the DLL counts characters, while buffers and output lengths count
 * bytes.
 */
#include <cstdint>

#include <kavrolin.h>

#include "commands.h"
#include "file_io.h"
#include "numbers.h"

namespace kvtool {
namespace {

// The room is the worst case the header publishes, so one call always
// suffices: -1 can then only mean that the DLL refused the input.
int Encode(const Library& dll, bool utf16, const Buffer& in, const std::wstring& out_name) {
    const auto n = static_cast<uint32_t>(in.size());
    const int32_t capacity = KV_BASE91_ENCODE_MAX(n);
    // Scales characters to bytes for both the allocation and the write. With utf16, the 4 bytes
    // "test" get capacity 8 and so 16 bytes of room; the 5 characters produced go out as 10 bytes.
    const size_t unit = utf16 ? sizeof(KVWCHAR) : 1;
    decltype(&KVbasE91EncodeW) encode_w = nullptr;
    decltype(&KVbasE91Encode) encode = nullptr;
    // Binds just the export for this width and leaves the other pointer null, so the call below
    // must branch on the same flag.
    if (utf16 ? !dll.Bind("KVbasE91EncodeW", encode_w) : !dll.Bind("KVbasE91Encode", encode)) return kExitError;
    Buffer text;
    if (!AllocateOrSay(text, uint64_t{unit} * static_cast<uint32_t>(capacity), L"the basE91 text")) {
        return kExitError;
    }
    const int32_t written = utf16 ? encode_w(reinterpret_cast<KVWCHAR*>(text.data()), capacity, in.data(), n)
                                  : encode(reinterpret_cast<char*>(text.data()), capacity, in.data(), n);
    if (written < 0) return Fail(L"the encoder failed (-1)");
    return WriteAll(out_name, text.data(), unit * static_cast<uint32_t>(written)) ? kExitDone : kExitError;
}

int Decode(const Library& dll, bool utf16, const Buffer& in, const std::wstring& out_name) {
    // Must come before the halving below, which would silently drop an odd last byte: 5 bytes
    // would become 2 units.
    if (utf16 && in.size() % 2 != 0) return Fail(L"UTF-16 text with an odd number of bytes");
    const auto n = static_cast<uint32_t>(utf16 ? in.size() / 2 : in.size());
    const int32_t capacity = KV_BASE91_DECODE_MAX(n);
    decltype(&KVbasE91DecodeW) decode_w = nullptr;
    decltype(&KVbasE91Decode) decode = nullptr;
    if (utf16 ? !dll.Bind("KVbasE91DecodeW", decode_w) : !dll.Bind("KVbasE91Decode", decode)) return kExitError;
    Buffer data;
    if (!AllocateOrSay(data, static_cast<uint32_t>(capacity), L"the decoded data")) return kExitError;
    // A Buffer comes from new[], aligned for any type: its bytes can be read
    // as 16-bit units in place.
    const int32_t written =
        utf16 ? decode_w(data.data(), capacity, reinterpret_cast<const KVWCHAR*>(in.data()), n)
              : decode(data.data(), capacity, reinterpret_cast<const char*>(in.data()), n);
    if (written < 0) return Fail(L"the decoder failed (-1)");
    return WriteAll(out_name, data.data(), static_cast<uint32_t>(written)) ? kExitDone : kExitError;
}

}  // namespace

int RunBase91(const Library& dll, const Args& args, const Options& options) {
    // Needs at least one argument; any word other than "encode" selects decoding.
    const bool encode = args[0] == L"encode";
    const std::wstring in_name = args.size() > 1 ? args[1] : L"-";
    const std::wstring out_name = args.size() > 2 ? args[2] : L"-";
    Buffer in;
    if (!ReadAll(in_name, encode ? kEncodeMaxInput : kMaxLength, encode ? L"base91 encode" : L"base91 decode", in)) {
        return kExitError;
    }
    return encode ? Encode(dll, options.utf16, in, out_name) : Decode(dll, options.utf16, in, out_name);
}

}  // namespace kvtool
