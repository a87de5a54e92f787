"""The wrappers of kavrolin.py against a stand-in of the DLL, run by
check_bindings.py python (no Windows needed).

The stand-in takes each declared function's place. A call converts its
arguments through the declaration's argtypes as ctypes does, then proves
what reaches the boundary: every buffer holds at least what the parameter
that counts it (the table's roles) claims. Then it does what the export
does (the published basE91 algorithm, zlib) into the memory it was given.
Each refusal must raise its error with nothing called; each answer must be
the export's.
"""
import array
import ctypes
import zlib

BASE91 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,./:;<=>?@[]^_`{|}~\""


def base91_encode(data):
    out, bits, count = [], 0, 0
    for byte in data:
        bits |= byte << count
        count += 8
        if count > 13:
            value = bits & 8191
            if value > 88:
                bits, count = bits >> 13, count - 13
            else:
                value, bits, count = bits & 16383, bits >> 14, count - 14
            out += [BASE91[value % 91], BASE91[value // 91]]
    if count:
        out.append(BASE91[bits % 91])
        if count > 7 or bits > 90:
            out.append(BASE91[bits // 91])
    return "".join(out)


def base91_decode(text):
    """The bytes, or None where text has a character outside the alphabet."""
    out, value, bits, count = bytearray(), -1, 0, 0
    for char in text:
        if char not in BASE91:
            return None
        if value < 0:
            value = BASE91.index(char)
            continue
        value += BASE91.index(char) * 91
        bits |= value << count
        count += 13 if value & 8191 > 88 else 14
        while count > 7:
            out.append(bits & 255)
            bits, count = bits >> 8, count - 8
        value = -1
    if value >= 0:
        out.append((bits | value << count) & 255)
    return bytes(out)


def extent(arg):
    """(address, bytes behind it) of what a call passes for a pointer."""
    if arg is None:
        return 0, 0
    if isinstance(arg, bytes):
        return ctypes.cast(ctypes.c_char_p(arg), ctypes.c_void_p).value, len(arg)
    if isinstance(arg, ctypes.Array):
        return ctypes.addressof(arg), ctypes.sizeof(arg)
    if hasattr(arg, "_obj"):  # byref()
        return ctypes.addressof(arg._obj), ctypes.sizeof(arg._obj)
    # A pointer from ctypes.cast keeps the object it points into.
    address = ctypes.cast(arg, ctypes.c_void_p).value
    for held in (getattr(arg, "_objects", None) or {}).values():
        if isinstance(held, ctypes.Array) and ctypes.addressof(held) == address:
            return address, ctypes.sizeof(held)
    raise AssertionError("cannot tell how many bytes are behind %r" % (arg,))


def written(dest, capacity, data):
    """What an export with an output answers: data written, or -1 without room."""
    if data is None or len(data) > capacity:
        return -1
    ctypes.memmove(dest[0], data, len(data))
    return len(data)


def units(text):
    return text.encode("utf-16-le")


# What each export does, on (address, size) for pointers and ints for numbers.
def _step(delta):
    def step(b):
        ctypes.memmove(b[0], bytes([(ctypes.string_at(b[0], 1)[0] + delta) % 256]), 1)
    return step


BEHAVIOUR = {
    "KVIncrement32": _step(1),
    "KVDecrement32": _step(-1),
    "KVPadCharsToW": lambda dest, source, count: ctypes.memmove(
        dest[0], units(ctypes.string_at(source[0], count).decode("latin-1")), 2 * count) and None,
    "KVbasE91Encode": lambda dest, capacity, source, n: written(
        dest, capacity, base91_encode(ctypes.string_at(source[0], n)).encode("ascii")),
    "KVbasE91EncodeW": lambda dest, capacity, source, n: written(
        dest, 2 * capacity, units(base91_encode(ctypes.string_at(source[0], n)))) // 2,
    "KVbasE91Decode": lambda dest, capacity, source, n: written(
        dest, capacity, base91_decode(ctypes.string_at(source[0], n).decode("latin-1"))),
    "KVbasE91DecodeW": lambda dest, capacity, source, n: written(
        dest, capacity, base91_decode(ctypes.string_at(source[0], 2 * n).decode("utf-16-le"))),
    "KVCompressBound": lambda n: (n + (n >> 12) + (n >> 14) + (n >> 25) + 13) & 0xFFFFFFFF,
    "KVCompress": lambda dest, capacity, source, n: written(dest, capacity, zlib.compress(
        ctypes.string_at(source[0], n))),
    "KVUncompress": lambda dest, capacity, source, n: written(dest, capacity, inflate(
        ctypes.string_at(source[0], n))),
    "KVJpegOrientationW": lambda path: 6,
    "KVTestPropertyAvailable": lambda dispatch, name: -1,
}


def inflate(stream):
    inflater = zlib.decompressobj()
    try:
        data = inflater.decompress(stream)
    except zlib.error:
        return None
    return data if inflater.eof else None


class StandIn:
    """One export's place in the library; the binding sets restype and argtypes."""

    def __init__(self, row, log):
        self.row, self.log = row, log

    def __call__(self, *args):
        name = self.row.name
        if len(args) != len(self.argtypes):
            raise TypeError("%s takes %d arguments (%d given)" % (name, len(self.argtypes), len(args)))
        for i, (argtype, arg) in enumerate(zip(self.argtypes, args)):
            try:
                argtype.from_param(arg)
            except Exception as e:  # ctypes wraps what from_param raises
                raise ctypes.ArgumentError("argument %d: %s: %s" % (i + 1, type(e).__name__, e))
        self.log.append((name, args))
        values = {}
        for param, arg in zip(self.row.params, args):
            values[param.name] = extent(arg) if param.partner or param.role == "byte" else arg
        for param in self.row.params:
            if param.partner:
                unit = 2 if param.role.endswith("-wide") else 1
                claimed = values[param.partner] * unit
                if values[param.name][1] < claimed:
                    raise AssertionError("%s: %s has %d bytes behind it, and %s claims %d"
                                         % (name, param.name, values[param.name][1], param.partner, claimed))
        return BEHAVIOUR[name](*(values[p.name] for p in self.row.params))


class Library:
    def __init__(self, rows, log):
        self.rows, self.log = {r.name: r for r in rows}, log

    def __getattr__(self, name):
        function = StandIn(self.rows[name], self.log)
        setattr(self, name, function)
        return function


def numbers(text):
    return [int(v, 0) for v in text.split(",") if v.strip()]


def check(module, rows, byte_cases, fault):
    log = []
    module._open_library = lambda path: Library(rows, log)
    misc, reenter = module.Misc(), module.Reenter()
    big = bytes(range(256)) * 40

    def stream(data):
        return zlib.compress(data)

    # call, what it must answer
    answers = [
        ("base91_encode(b'test')", lambda: misc.base91_encode(b"test"), "fPNKd"),
        ("base91_encode(bytearray)", lambda: misc.base91_encode(bytearray(b"test")), "fPNKd"),
        ("base91_encode(memoryview of a slice)", lambda: misc.base91_encode(memoryview(b"--test--")[2:6]), "fPNKd"),
        ("base91_encode(array of 16-bit)", lambda: misc.base91_encode(array.array("H", [0x6574, 0x7473])), "fPNKd"),
        ("base91_encode(b'')", lambda: misc.base91_encode(b""), ""),
        ("base91_decode('fPNKd')", lambda: misc.base91_decode("fPNKd"), b"test"),
        ("base91_decode(b'fPNKd')", lambda: misc.base91_decode(b"fPNKd"), b"test"),
        ("base91_decode(memoryview)", lambda: misc.base91_decode(memoryview(bytearray(b"fPNKd"))), b"test"),
        ("base91_decode('')", lambda: misc.base91_decode(""), b""),
        ("base91 round trip", lambda: misc.base91_decode(misc.base91_encode(big)), big),
        ("compress_bound(4096)", lambda: misc.compress_bound(4096), 4110),
        ("compress_bound(0)", lambda: misc.compress_bound(0), 13),
        ("compress round trip", lambda: misc.uncompress(misc.compress(big), len(big)), big),
        ("compress(b'') round trip", lambda: misc.uncompress(misc.compress(b""), 0), b""),
        ("uncompress(bytearray)", lambda: misc.uncompress(bytearray(stream(b"abc")), 3), b"abc"),
        ("uncompress, room to spare", lambda: misc.uncompress(stream(b"abc"), 100), b"abc"),
        ("jpeg_orientation", lambda: reenter.jpeg_orientation("C:\\photos\\a.jpg"), 6),
        ("test_property_available", lambda: misc.test_property_available(0x1000, b"Count"), True),
    ]
    for name, before, incremented, decremented in byte_cases["steps"]:
        answers.append(("increment, " + name, lambda b=numbers(before)[0]: misc.increment(b), numbers(incremented)[0]))
        answers.append(("decrement, " + name, lambda b=numbers(before)[0]: reenter.decrement(b),
                        numbers(decremented)[0]))
    for name, count, source, widened in byte_cases["pads"]:
        data = bytes(numbers(source)[:int(count)])
        want = "".join(map(chr, numbers(widened)[:int(count)]))
        answers.append(("pad_chars, " + name, lambda d=data: misc.pad_chars(d), want))
        answers.append(("pad_chars(bytearray), " + name, lambda d=data: reenter.pad_chars(bytearray(d)), want))

    # Into a caller's buffer: the count, the bytes at the view's place, the
    # bytes around it untouched.
    def into(call, data, want):
        buffer = bytearray(b"\xAA" * (len(want) + 8))
        n = call(data, memoryview(buffer)[4:4 + len(want)])
        return n, bytes(buffer) == b"\xAA" * 4 + want + b"\xAA" * 4
    answers += [
        ("compress_into a slice", lambda: into(misc.compress_into, big, stream(big)), (len(stream(big)), True)),
        ("uncompress_into a slice", lambda: into(misc.uncompress_into, stream(big), big), (len(big), True)),
        ("base91_encode_into a slice", lambda: into(misc.base91_encode_into, b"test", b"fPNKd"), (5, True)),
        ("base91_decode_into a slice", lambda: into(misc.base91_decode_into, "fPNKd", b"test"), (4, True)),
        ("uncompress_into, exactly the room", lambda: misc.uncompress_into(stream(b"abc"), bytearray(8), 3), 3),
        ("compress_into array", lambda: misc.compress_into(b"abc", array.array("B", bytes(64))), len(stream(b"abc"))),
    ]
    for label, call, want in answers:
        try:
            got = call()
        except Exception as e:
            fault("Python wrappers, %s: raised %s: %s" % (label, type(e).__name__, e))
            continue
        if got != want:
            fault("Python wrappers, %s: %r, not %r" % (label, got, want))

    # call, the error it must raise, a word its message must have; nothing
    # may reach the DLL.
    packed = stream(b"hello")
    refusals = [
        ("uncompress(size=-1)", lambda: misc.uncompress(packed, -1), ValueError, "negative"),
        ("uncompress(size=2**31)", lambda: misc.uncompress(packed, 2 ** 31), OverflowError, "2147483647"),
        ("uncompress(size=2**32 + 5)", lambda: misc.uncompress(packed, 2 ** 32 + 5), OverflowError, "2147483647"),
        ("uncompress(size=5.0)", lambda: misc.uncompress(packed, 5.0), TypeError, "int"),
        ("compress_bound(-1)", lambda: misc.compress_bound(-1), ValueError, "negative"),
        ("compress_bound(2**31)", lambda: misc.compress_bound(2 ** 31), OverflowError, "at most"),
        ("compress_bound(2**32 + 5)", lambda: misc.compress_bound(2 ** 32 + 5), OverflowError, "at most"),
        ("increment(256)", lambda: misc.increment(256), OverflowError, "255"),
        ("increment(-1)", lambda: misc.increment(-1), ValueError, "negative"),
        ("decrement(2**32 + 5)", lambda: reenter.decrement(2 ** 32 + 5), OverflowError, "255"),
        ("compress(str)", lambda: misc.compress("hello"), TypeError, "encode"),
        ("base91_encode(str)", lambda: misc.base91_encode("test"), TypeError, "encode"),
        ("uncompress(str)", lambda: misc.uncompress("x\x9c", 5), TypeError, "encode"),
        ("pad_chars(str)", lambda: misc.pad_chars("AB"), TypeError, "encode"),
        ("compress(int)", lambda: misc.compress(12), TypeError, "buffer"),
        ("compress(a strided view)", lambda: misc.compress(memoryview(b"abcdef")[::2]), TypeError, "contiguous"),
        ("compress_into(bytes)", lambda: misc.compress_into(b"x", bytes(64)), TypeError, "writable"),
        ("compress_into(a read-only view)", lambda: misc.compress_into(b"x", memoryview(bytes(64))), TypeError,
         "writable"),
        ("compress_into(str)", lambda: misc.compress_into(b"x", " " * 64), TypeError, "encode"),
        ("compress_into, capacity past the buffer", lambda: misc.compress_into(b"x", bytearray(64), 65), ValueError,
         "65"),
        ("compress_into, capacity -1", lambda: misc.compress_into(b"x", bytearray(64), -1), ValueError, "negative"),
        ("compress_into, capacity 2**31", lambda: misc.compress_into(b"x", bytearray(64), 2 ** 31), OverflowError,
         "at most"),
        ("compress_into, capacity 2**32 + 5", lambda: misc.compress_into(b"x", bytearray(64), 2 ** 32 + 5),
         OverflowError, "at most"),
        ("uncompress_into a slice shorter than the capacity",
         lambda: misc.uncompress_into(packed, memoryview(bytearray(64))[60:], 5), ValueError, "4"),
        ("base91_encode_into, capacity past the buffer",
         lambda: misc.base91_encode_into(b"test", bytearray(4), 5), ValueError, "5"),
        ("base91_decode_into(a read-only buffer)", lambda: misc.base91_decode_into("fPNKd", b"...."), TypeError,
         "writable"),
        ("base91_decode_into, capacity past the buffer",
         lambda: misc.base91_decode_into(b"fPNKd", bytearray(3), 4), ValueError, "4"),
        ("jpeg_orientation(a path with NUL)", lambda: misc.jpeg_orientation("a.jpg\0.txt"), ValueError, "NUL"),
        ("jpeg_orientation(bytes)", lambda: misc.jpeg_orientation(b"a.jpg"), TypeError, "str"),
        ("test_property_available(-1, ...)", lambda: misc.test_property_available(-1, b"Count"), ValueError,
         "negative"),
        ("test_property_available(a name with NUL)", lambda: misc.test_property_available(0x1000, b"Co\0unt"),
         ValueError, "NUL"),
        ("KV_BASE91_ENCODE_MAX(-1)", lambda: module.KV_BASE91_ENCODE_MAX(-1), ValueError, "negative"),
        ("KV_BASE91_DECODE_MAX(2**32)", lambda: module.KV_BASE91_DECODE_MAX(2 ** 32), OverflowError, "at most"),
        # The declarations themselves: ctypes would wrap these.
        ("KVCompressBound(2**32 + 5)", lambda: misc.KVCompressBound(2 ** 32 + 5), ctypes.ArgumentError, "Overflow"),
        ("KVCompressBound(-1)", lambda: misc.KVCompressBound(-1), ctypes.ArgumentError, "Overflow"),
        ("KVbasE91Encode(capacity=2**31)",
         lambda: misc.KVbasE91Encode(ctypes.create_string_buffer(8), 2 ** 31, b"t", 1), ctypes.ArgumentError,
         "Overflow"),
        ("KVCompress(str source)", lambda: misc.KVCompress(ctypes.create_string_buffer(64), 64, "hello", 5),
         ctypes.ArgumentError, "TypeError"),
    ]
    for label, call, error, says in refusals:
        del log[:]
        try:
            got = call()
        except error as e:
            if says not in str(e):
                fault("Python wrappers, %s: %s %r does not say %r" % (label, type(e).__name__, str(e), says))
        except Exception as e:
            fault("Python wrappers, %s: raised %s (%s), not %s" % (label, type(e).__name__, e, error.__name__))
        else:
            fault("Python wrappers, %s: answered %r, raised no %s" % (label, got, error.__name__))
        if log:
            fault("Python wrappers, %s: called %s" % (label, ", ".join(name for name, _ in log)))

    # An export's -1 is the wrappers' KavrolinError.
    for label, call in (("uncompress, too little room", lambda: misc.uncompress(stream(b"abcd"), 3)),
                        ("uncompress, not a stream", lambda: misc.uncompress(b"not zlib", 10)),
                        ("base91_decode, not basE91", lambda: misc.base91_decode("a b")),
                        ("compress_into, too little room", lambda: misc.compress_into(big, bytearray(10)))):
        try:
            got = call()
            fault("Python wrappers, %s: answered %r, raised no KavrolinError" % (label, got))
        except module.KavrolinError:
            pass
