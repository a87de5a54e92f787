// `kvtool call EXPORT ARG...`: any export, its arguments written as the
// export cases write them (tools/export_cases.py), its answer printed in the
// same syntax: the result, then every buffer the call may have written.
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "kv_export_calls.h"
#include "support/com_apartment.h"
#include "support/com_ptr.h"
#include "support/create_object.h"
#include "system_error.h"

namespace kvtool {
namespace {

// Pointers handed to the call: a buffer of at least 4 zero bytes past its
// data keeps a 0-terminated name or path terminated and never empty.
struct Buffer {
    std::vector<uint8_t> bytes;
    // Counted in units, not bytes, and kept apart from bytes.size() because the vector later grows
    // by padding that is neither counted by len nor printed.
    size_t used = 0;  // the units the argument gave, or the room
};

// One argument as it moves through the passes of RunCall. The call is given addresses of number or
// pointer inside these objects, so the vector holding them must keep its size once those addresses
// are taken.
struct Parsed {
    const ExportParam* p = nullptr;
    bool null = false;
    uint32_t number = 0;     // a count or capacity; an output's room given as out:N
    bool is_len = false;     // a count given as len: the units of the input it counts
    bool room_given = false; // an output given as out:N, not as its partner's room
    Buffer buffer;
    std::wstring path;
    std::wstring progid;
    // Holds the pointer value itself; the call receives the address of this slot.
    void* pointer = nullptr;
};

// Bytes per unit of a buffer: 2 for the two wide roles, 1 for any other role.
size_t UnitOf(const std::string& role) { return role == "in-wide" || role == "out-wide" ? 2 : 1; }

// A reverse search from position 0 can match only at index 0, so the rest of the string is not
// scanned.
bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// Leaves v untouched when c is no hex digit.
bool HexDigit(wchar_t c, unsigned& v) {
    if (c >= L'0' && c <= L'9') v = static_cast<unsigned>(c - L'0');
    else if (c >= L'a' && c <= L'f') v = static_cast<unsigned>(c - L'a' + 10);
    else if (c >= L'A' && c <= L'F') v = static_cast<unsigned>(c - L'A' + 10);
    else return false;
    return true;
}

// DATA: "text" or x:HEX, each with *N, joined by +. Answers "" or what is wrong.
std::wstring ParseData(const std::wstring& text, size_t unit, std::vector<uint8_t>& out) {
    size_t i = 0;
    // An empty argument skips the loop and counts as valid data of no bytes; a role that needs
    // data has to test for that itself.
    while (i < text.size()) {
        // Each part is collected on its own so that *N repeats that part alone: "ab"*2+x:00 gives
        // 61 62 61 62 00.
        std::vector<uint8_t> chunk;
        if (text[i] == L'"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return L"an unended string in " + text;
                wchar_t c = text[i++];
                if (c == L'"') break;
                unsigned code = c;
                if (c == L'\\') {
                    if (i >= text.size()) return L"an unended escape in " + text;
                    const wchar_t e = text[i++];
                    unsigned hi = 0, lo = 0;
                    // Exactly two digits are taken, so "\x414" is the byte 41 followed by the
                    // character 4. With fewer than two, e is still x, matches no later branch and
                    // ends as an unknown escape.
                    if (e == L'x' && i + 1 < text.size() && HexDigit(text[i], hi) && HexDigit(text[i + 1], lo)) {
                        code = hi * 16 + lo;
                        i += 2;
                    } else if (e == L'n') code = 10;
                    else if (e == L'r') code = 13;
                    else if (e == L't') code = 9;
                    else if (e == L'0') code = 0;
                    else if (e == L'\\' || e == L'"') code = e;
                    else return L"an unknown escape in " + text;
                } else if (c > 0xFF) {
                    return L"a character above 0xFF in " + text + L": write bytes as \\xNN";
                }
                chunk.push_back(static_cast<uint8_t>(code));
                // Wide text is little-endian UTF-16, so the zero high byte follows the low one.
                if (unit == 2) chunk.push_back(0);
            }
        } else if (text.compare(i, 2, L"x:") == 0) {
            i += 2;
            unsigned hi = 0, lo = 0;
            // Stops at the first character that is no hex digit, normally * or + or the end; x:
            // alone is a valid empty part.
            while (i < text.size() && HexDigit(text[i], hi)) {
                if (i + 1 >= text.size() || !HexDigit(text[i + 1], lo)) return L"an odd hex digit in " + text;
                chunk.push_back(static_cast<uint8_t>(hi * 16 + lo));
                i += 2;
            }
            // Tested before the repeat count is read, so x:41*2 is refused for a wide role
            // although it would come to two bytes.
            if (chunk.size() % unit) return L"16-bit text needs whole units: " + text;
        } else {
            return L"not data: " + text + L" (\"text\", x:HEX, each with *N, joined by +)";
        }
        size_t times = 1;
        if (i < text.size() && text[i] == L'*') {
            // j marks where the digits should begin; if i has not moved past it, the * had no
            // count.
            size_t j = ++i;
            times = 0;
            // The bound on times stops the loop before the value can wrap: the largest it can
            // reach is 268435455 * 10 + 9 = 2684354559, which fits even a 32-bit size_t.
            while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && times < (1u << 28)) {
                times = times * 10 + static_cast<size_t>(text[i++] - L'0');
            }
            if (i == j) return L"a count after * in " + text;
        }
        if (chunk.size() * times > (size_t{1} << 28)) return L"more than 256 MiB of data in an argument";
        for (size_t k = 0; k < times; ++k) out.insert(out.end(), chunk.begin(), chunk.end());
        if (i < text.size()) {
            if (text[i] != L'+') return L"not data: " + text + L" (parts are joined by +)";
            ++i;
        }
    }
    return L"";
}

// Accepts decimal or 0x hex, with a leading minus only for signed parameters. value is written
// only on success, as a 32-bit pattern that serves both signed and unsigned parameters.
bool ParseNumber(const std::wstring& text, bool is_signed, uint32_t& value) {
    if (text.empty()) return false;
    size_t i = 0;
    const bool negative = text[0] == L'-';
    if (negative) {
        if (!is_signed) return false;
        ++i;
    }
    // For a lone "-", i equals the length here; compare allows that and finds no match, and the
    // next length test refuses the text.
    const bool hex = text.compare(i, 2, L"0x") == 0 || text.compare(i, 2, L"0X") == 0;
    if (hex) i += 2;
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        unsigned d = 0;
        // The comma expression stores the decimal digit and then yields true, so that the digit 0
        // is not taken for a failure.
        if (!(hex ? HexDigit(text[i], d) : (text[i] >= L'0' && text[i] <= L'9' && ((d = text[i] - L'0'), true)))) {
            return false;
        }
        v = v * (hex ? 16 : 10) + d;
        // Checked after every digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit sum cannot wrap.
        if (v > 0xFFFFFFFFull) return false;
    }
    // The magnitude may reach 2^31 only with a minus sign. Hex gets no exception: a signed
    // 0xFFFFFFFF is refused and has to be written as -1.
    if (is_signed && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    // Two's complement negation: for -1, v is 1, ~v + 1 has all bits set, and the cast keeps
    // 0xFFFFFFFF.
    value = static_cast<uint32_t>(negative ? (~v + 1) : v);
    return true;
}

// A buffer in the syntax of the cases: text roles as a string, bytes as hex.
std::wstring Show(const std::string& role, const uint8_t* data, size_t bytes) {
    const size_t unit = UnitOf(role);
    const bool text = role.find("text") != std::string::npos || role.find("wide") != std::string::npos;
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out;
    bool printable = text;
    // Only a wide unit above 0xFF forces hex, because the quoted syntax cannot express it. Control
    // and high bytes do not, since they can be written as \xNN.
    for (size_t i = 0; text && i + unit <= bytes; i += unit) {
        if (unit == 2 && data[i + 1] != 0) printable = false;
    }
    if (!printable) {
        out = L"x:";
        for (size_t i = 0; i < bytes; ++i) {
            out += kHex[data[i] >> 4];
            out += kHex[data[i] & 15];
        }
        return out;
    }
    out = L"\"";
    for (size_t i = 0; i + unit <= bytes; i += unit) {
        const uint8_t c = data[i];
        if (c == '"' || c == '\\') {
            out += L'\\';
            out += static_cast<wchar_t>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<wchar_t>(c);
        } else {
            out += L"\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + L"\"";
}

// Matches the exact spelling, letter case included, and answers null for an unknown name.
const ExportCall* Find(const std::wstring& name) {
    for (const auto& c : kExportCalls) {
        if (name == FromBytes(c.name)) return &c;
    }
    return nullptr;
}

}  // namespace

// What is wrong with the command line before the DLL is loaded, or "".
std::wstring CheckCall(const Args& args) {
    if (args.empty()) return L"call needs EXPORT ARG...";
    const ExportCall* c = Find(args[0]);
    if (!c) return L"call: " + args[0] + L" is no export (kvtool info lists them)";
    if (args.size() - 1 != static_cast<size_t>(c->param_count)) {
        std::wstring names;
        for (int k = 0; k < c->param_count; ++k) names += L" " + FromBytes(c->params[k].name);
        return L"call: " + args[0] + L" takes " + std::to_wstring(c->param_count) +
               (c->param_count == 1 ? L" argument:" : L" arguments:") + names;
    }
    return L"";
}

// Requires arguments that CheckCall accepted: the result of Find is dereferenced and the arguments
// are indexed without another test. Values are parsed first, then len and output room are
// resolved, and only then is the export bound, called and its answer printed.
int RunCall(const Library& dll, const Args& args, const Options&) {
    const ExportCall& c = *Find(args[0]);
    std::vector<Parsed> parsed(static_cast<size_t>(c.param_count));
    // First every value, then what depends on another: len, an output's room.
    for (int k = 0; k < c.param_count; ++k) {
        Parsed& a = parsed[static_cast<size_t>(k)];
        a.p = &c.params[k];
        const std::string role = a.p->role;
        const std::wstring& text = args[static_cast<size_t>(k) + 1];
        const std::wstring what = FromBytes(a.p->name) + L" (" + FromBytes(a.p->role) + L"): ";
        // The word null stands for a null pointer wherever the role is a pointer, a path included.
        // For the byte role it goes to ParseData, which refuses it.
        if (text == L"null" && role != "byte" && role != "count" && role != "capacity") {
            a.null = true;
        } else if (role == "count" || role == "capacity") {
            if (text == L"len" && role == "count") {
                a.is_len = true;
            } else if (!ParseNumber(text, a.p->is_signed, a.number)) {
                return UsageError(what + text + L" is not " + (a.p->is_signed ? L"a signed" : L"an unsigned") +
                                  L" 32-bit number" + (role == "count" ? L" or len" : L""));
            }
        } else if (role.rfind("in-", 0) == 0 || role == "name" || role == "byte") {
            const std::wstring wrong = ParseData(text, UnitOf(role), a.buffer.bytes);
            if (!wrong.empty()) return UsageError(what + wrong);
            // Units are what len stands for: six bytes of in-wide data count as 3.
            a.buffer.used = a.buffer.bytes.size() / UnitOf(role);
            if (role == "byte" && a.buffer.bytes.empty()) return UsageError(what + L"the byte needs data");
        } else if (role.rfind("out-", 0) == 0) {
            if (text != L"out" && !StartsWith(text, L"out:")) return UsageError(what + L"out, out:N or null");
            if (text != L"out" && !ParseNumber(text.substr(4), false, a.number)) {
                return UsageError(what + text.substr(4) + L" is no room");
            }
            a.room_given = text != L"out";
        } else if (role == "path") {
            if (StartsWith(text, L"file:")) return UsageError(what + L"give a real path: kvtool makes no file");
            a.path = text;
        } else if (role == "object") {
            if (!StartsWith(text, L"progid:")) return UsageError(what + L"null or progid:NAME");
            a.progid = text.substr(7);
        }
    }
    for (auto& a : parsed) {
        if (!a.is_len) continue;
        bool found = false;
        for (const auto& b : parsed) {
            // partner is a parameter index, negative when there is none. Comparing addresses asks
            // whether this input names the count being resolved; a null input has no length to
            // give, so len beside it is an error.
            if (b.p->partner >= 0 && &parsed[static_cast<size_t>(b.p->partner)] == &a &&
                std::string(b.p->role).rfind("in-", 0) == 0 && !b.null) {
                a.number = static_cast<uint32_t>(b.buffer.used);
                found = true;
            }
        }
        if (!found) return UsageError(FromBytes(a.p->name) + L": len counts no input given as data");
    }
    for (auto& a : parsed) {
        if (std::string(a.p->role).rfind("out-", 0) != 0 || a.null) continue;
        uint32_t room = a.number;
        if (!a.room_given) {
            // Runs after len is resolved, so the partner's number is final. The index is used
            // untested: the table must name a partner for an output that is written as plain out.
            const Parsed& partner = parsed[static_cast<size_t>(a.p->partner)];
            // A negative capacity still reaches the export unchanged; only the buffer is sized as
            // if it were 0.
            room = partner.p->is_signed && static_cast<int32_t>(partner.number) < 0 ? 0 : partner.number;
        }
        if (room > (1u << 28)) return UsageError(FromBytes(a.p->name) + L": more than 2^28 units of room");
        a.buffer.used = room;
        a.buffer.bytes.assign(room * UnitOf(a.p->role), 0);
    }

    void (*fn)() = nullptr;
    if (!dll.Bind(c.name, fn)) return kExitError;
    // COM only for a call that takes an object.
    std::optional<kv::ComApartment> com;
    if (std::any_of(parsed.begin(), parsed.end(), [](const Parsed& a) { return !a.progid.empty(); })) com.emplace();
    // Declared after com, so it is destroyed first and the objects are released while the
    // apartment still exists.
    std::vector<kv::ComPtr<IDispatch>> objects;
    std::vector<void*> values(parsed.size());
    for (size_t k = 0; k < parsed.size(); ++k) {
        Parsed& a = parsed[k];
        const std::string role = a.p->role;
        if (role == "count" || role == "capacity") {
            values[k] = &a.number;
            continue;
        }
        if (a.null) {
            a.pointer = nullptr;
        } else if (role == "path") {
            a.pointer = const_cast<wchar_t*>(a.path.c_str());
        } else if (role == "object") {
            objects.emplace_back();
            const HRESULT hr = kv::CreateByProgId(a.progid.c_str(), objects.back());
            if (FAILED(hr)) return Fail(L"cannot create " + a.progid + L" with IDispatch: " + ErrorText(hr));
            // The raw interface pointer stays valid if the vector reallocates; the entry in
            // objects keeps its reference until the function returns.
            a.pointer = objects.back().get();
        } else {
            // Zero past the data: a name stays terminated, an empty input has an address.
            a.buffer.bytes.resize(a.buffer.bytes.size() + 4, 0);
            // Taken after the resize, which may move the storage.
            a.pointer = a.buffer.bytes.data();
        }
        values[k] = &a.pointer;
    }
    const int64_t result = c.call(fn, values.data());

    std::wstring out;
    const std::string result_type = c.result;
    if (result_type != "void") {
        // The declared type decides how the low 32 bits read: FFFFFFFF prints as -1 for int32_t
        // and as 4294967295 otherwise.
        out += L"result = " + std::to_wstring(result_type == "int32_t" ? static_cast<int64_t>(static_cast<int32_t>(result))
                                                                        : static_cast<int64_t>(static_cast<uint32_t>(result))) +
               L"\n";
    }
    for (const auto& a : parsed) {
        const std::string role = a.p->role;
        if (a.null || (role != "byte" && role.rfind("out-", 0) != 0)) continue;
        // For a byte role all the data given is shown, so a change to a neighbour would be
        // visible: x:ff00 after KVIncrement32 prints x:0000.
        size_t units = a.buffer.used;
        // A counted result says how much of the room holds the answer.
        if (role != "byte" && result_type != "void") {
            const int64_t r = result_type == "int32_t" ? static_cast<int64_t>(static_cast<int32_t>(result))
                                                       : static_cast<int64_t>(static_cast<uint32_t>(result));
            // A negative result shows an empty buffer, and the minimum keeps Show inside the room
            // when the result is larger than it.
            units = r < 0 ? 0 : std::min<size_t>(units, static_cast<size_t>(r));
        }
        out += FromBytes(a.p->name) + L" = " + Show(role, a.buffer.bytes.data(), units * UnitOf(role)) + L"\n";
    }
    PrintOut(out);
    // An export that answers -1 still ends here, because its failure is part of the printed answer
    // and not an error of the tool.
    return kExitDone;
}

}  // namespace kvtool
