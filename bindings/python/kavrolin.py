"""ctypes binding of KavrolinMisc.dll and KavrolinReenter.dll (Windows).

    import kavrolin
    misc = kavrolin.Misc()                 # KavrolinMisc.dll beside this file
    misc = kavrolin.Misc(r"C:\\kv\\bin\\KavrolinMisc.dll")   # or a full path
    text = misc.base91_encode(b"test")    # 'fPNKd'
    misc.base91_decode(text)              # b'test'
    packed = misc.compress(data); misc.uncompress(packed, len(data))
    n = misc.compress_into(data, out)     # into a bytearray, memoryview, array...
    misc.jpeg_orientation(r"C:\\photos\\a.jpg")
    misc.KVCompressBound(100)             # every export, argtypes and restype set

A 32-bit Python loads the DLLs of the x86 package, a 64-bit one those of the
x64 package. The DLL is loaded by full path: Python 3.8 and later do not
search the current directory or PATH for DLLs.

The wrappers take any contiguous buffer of bytes (bytes, bytearray,
memoryview, array) where the DLL reads bytes, and refuse a str there; the
_into variants write into a writable buffer of the caller's and return the
count written. Each checks every size before it calls: TypeError for a
value of the wrong type, ValueError for a negative size or one larger than
the buffer given, OverflowError above 2**31 - 1; nothing is called then.
The others size their buffers by the worst case (KV_BASE91_ENCODE_MAX,
KV_BASE91_DECODE_MAX, KVCompressBound). KavrolinError is raised where an
export answers -1. The declarations themselves refuse a number outside
their C type (ctypes.ArgumentError) rather than wrap it.
"""
import os
import ctypes
from ctypes import POINTER, byref, c_char, c_char_p, c_int32, c_uint8, c_uint32, c_void_p, c_wchar_p

__all__ = ["Misc", "Reenter", "KavrolinError", "KV_BASE91_ENCODE_MAX", "KV_BASE91_DECODE_MAX"]

# Results of KVJpegOrientationW other than a value.
KV_EXIF_NO_ORIENTATION = -1
KV_EXIF_FILE_ERROR = -2
KV_EXIF_NOT_JPEG = -1982
KV_EXIF_NOT_FOUND = -1983
KV_EXIF_BAD_BYTE_ORDER = -1984
KV_EXIF_BAD_LAYOUT = -1985


def _ranged(base, low, high):
    """base (c_uint32, c_int32) as a declaration's argument type that
    refuses a number outside low..high where base would wrap it (-1 to
    4294967295, 2**32 + 5 to 5)."""
    class Ranged(base):
        @classmethod
        def from_param(cls, value):
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError("an int is needed, not %s" % type(value).__name__)
            if not low <= value <= high:
                raise OverflowError("%d is outside %s (%d to %d)" % (value, base.__name__, low, high))
            return base(value)
    Ranged.__name__ = Ranged.__qualname__ = "Ranged_" + base.__name__
    return Ranged


_UInt32 = _ranged(c_uint32, 0, 0xFFFFFFFF)
_Int32 = _ranged(c_int32, -0x80000000, 0x7FFFFFFF)

# BEGIN EXPORTS
# name: (restype, argtypes, DLLs)
_EXPORTS = {
    'KVDecrement32': (None, [POINTER(c_uint8)], ('KavrolinMisc', 'KavrolinReenter')),
    'KVIncrement32': (None, [POINTER(c_uint8)], ('KavrolinMisc', 'KavrolinReenter')),
    'KVPadCharsToW': (None, [c_wchar_p, c_char_p, _UInt32], ('KavrolinMisc', 'KavrolinReenter')),
    'KVJpegOrientationW': (c_int32, [c_wchar_p], ('KavrolinMisc', 'KavrolinReenter')),
    'KVTestPropertyAvailable': (c_int32, [c_void_p, c_char_p], ('KavrolinMisc', 'KavrolinReenter')),
    'KVbasE91DecodeBound': (c_int32, [_UInt32], ('KavrolinMisc',)),
    'KVbasE91Decode': (c_int32, [c_char_p, _Int32, c_char_p, _UInt32], ('KavrolinMisc',)),
    'KVbasE91DecodeW': (c_int32, [c_char_p, _Int32, c_wchar_p, _UInt32], ('KavrolinMisc',)),
    'KVbasE91EncodeBound': (c_int32, [_UInt32], ('KavrolinMisc',)),
    'KVbasE91Encode': (c_int32, [c_char_p, _Int32, c_char_p, _UInt32], ('KavrolinMisc',)),
    'KVbasE91EncodeW': (c_int32, [c_wchar_p, _Int32, c_char_p, _UInt32], ('KavrolinMisc',)),
    'KVCompress': (c_int32, [c_char_p, _UInt32, c_char_p, _UInt32], ('KavrolinMisc',)),
    'KVCompressBound': (c_uint32, [_UInt32], ('KavrolinMisc',)),
    'KVUncompress': (c_int32, [c_char_p, _UInt32, c_char_p, _UInt32], ('KavrolinMisc',)),
}
# END EXPORTS


class KavrolinError(Exception):
    """An export answered -1."""


def KV_BASE91_ENCODE_MAX(n):
    """The capacity with which the basE91 encoders never fail for lack of
    room, as kavrolin.h's macro of the same name (n: 0 to 2**32 - 1)."""
    _size(n, "n", 0xFFFFFFFF)
    if n <= 1744830460:
        return 2 * (8 * (n // 13) + 8 * (n % 13) // 13) + 4
    return 0x7FFFFFFF


def KV_BASE91_DECODE_MAX(n):
    """The same for the decoders."""
    _size(n, "n", 0xFFFFFFFF)
    if n // 2 < 1227133511:
        return 7 * (n // 8) + 7 * (n % 8) // 8 + 3
    return 0x7FFFFFFF


# The largest size a wrapper passes: every count and capacity fits an int32_t.
SIZE_MAX = 0x7FFFFFFF


def _size(value, what, high=SIZE_MAX):
    """value, an int from 0 to high, or the error that says why not."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (what, type(value).__name__))
    if value < 0:
        raise ValueError("%s must not be negative (%d)" % (what, value))
    if value > high:
        raise OverflowError("%s must be at most %d (%d)" % (what, high, value))
    return value


def _bytes_view(data, what):
    """data, any contiguous buffer, as a memoryview of its bytes."""
    if isinstance(data, str):
        raise TypeError("%s takes bytes, not str: pass text.encode(...), or a bytearray, memoryview "
                        "or array" % what)
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError("%s takes a buffer of bytes (bytes, bytearray, memoryview, array), not %s"
                        % (what, type(data).__name__)) from None
    if not view.c_contiguous:
        raise TypeError("%s takes a contiguous buffer" % what)
    return view.cast("B") if view.ndim != 1 or view.format != "B" else view


def _source(data, what):
    """(the argument to pass, its length in bytes) for input bytes."""
    view = _bytes_view(data, what)
    n = _size(view.nbytes, "the length of " + what)
    if isinstance(data, bytes):
        return data, n
    if view.readonly:
        return bytes(view), n
    return (c_char * n).from_buffer(view), n


def _target(out, capacity, unit, what):
    """(the argument to pass, the capacity in units) for a caller's output
    buffer: writable, and at least capacity units long."""
    view = _bytes_view(out, what)
    if view.readonly:
        raise TypeError("%s must be writable (a bytearray, memoryview of one, array...), not read-only" % what)
    room = view.nbytes // unit
    if capacity is None:
        capacity = min(room, SIZE_MAX)
    _size(capacity, "capacity")
    if capacity > room:
        raise ValueError("capacity %d is more than the %d the buffer holds" % (capacity, room))
    return (c_char * view.nbytes).from_buffer(view), capacity


def _checked(result, name):
    if result < 0:
        raise KavrolinError("%s failed" % name)
    return result


# IMAGE_FILE_HEADER.Machine -> the pointer size of the processes that load
# it, and its architecture as the packages name it.
_MACHINES = {0x014C: (4, "x86"), 0x8664: (8, "x64")}
_FOR_BITS = {4: "x86 DLLs (the win32 wheel, the win-x86 package)",
             8: "x64 DLLs (the win_amd64 wheel, the win-x64 package)"}


def _machine(path):
    """The Machine field of the PE file at path, or None where it has none."""
    with open(path, "rb") as f:
        head = f.read(4096)
    at = int.from_bytes(head[60:64], "little") if head[:2] == b"MZ" else len(head)
    if head[at:at + 4] != b"PE\0\0" or at + 6 > len(head):
        return None
    return int.from_bytes(head[at + 4:at + 6], "little")


def _open_library(path):
    """The one step that touches the system: WinDLL is stdcall (x86). A DLL
    of the other architecture is refused by name first: Windows would say
    only "not a valid Win32 application"."""
    bits, arch = _MACHINES.get(_machine(path), (None, None))
    own = ctypes.sizeof(c_void_p)
    if bits is not None and bits != own:
        raise OSError("%s is an %s DLL and this Python is %d-bit: it loads only %s"
                      % (path, arch, 8 * own, _FOR_BITS.get(own, "DLLs of its own architecture")))
    return ctypes.WinDLL(path)


def _zero_terminated(text, kind, what):
    """text, checked to be kind (str or bytes) and free of NUL, which would
    end it early for the DLL."""
    if not isinstance(text, kind):
        raise TypeError("%s must be %s, not %s" % (what, kind.__name__, type(text).__name__))
    if (b"\0" if kind is bytes else "\0") in text:
        raise ValueError("%s must not contain NUL" % what)
    return text


class _Library:
    dll = None

    def __init__(self, path=None):
        if path is None:
            path = os.path.join(os.path.dirname(os.path.abspath(__file__)), self.dll + ".dll")
        self.path = path
        self._dll = _open_library(path)
        for name, (restype, argtypes, dlls) in _EXPORTS.items():
            if self.dll in dlls:
                function = getattr(self._dll, name)
                function.restype = restype
                function.argtypes = argtypes
                setattr(self, name, function)

    def _step(self, function, value):
        b = c_uint8(_size(value, "value", 255))
        function(byref(b))
        return b.value

    def increment(self, value):
        """value (0 to 255) + 1 modulo 256, through KVIncrement32."""
        return self._step(self.KVIncrement32, value)

    def decrement(self, value):
        """value (0 to 255) - 1 modulo 256, through KVDecrement32."""
        return self._step(self.KVDecrement32, value)

    def pad_chars(self, data):
        """Each byte of data as one 16-bit character (str), through KVPadCharsToW."""
        source, n = _source(data, "pad_chars")
        out = ctypes.create_string_buffer(2 * n + 2)
        self.KVPadCharsToW(ctypes.cast(out, c_wchar_p), source, n)
        return out.raw[:2 * n].decode("utf-16-le")

    def jpeg_orientation(self, path):
        """The orientation value, or a negative KV_EXIF_ code."""
        return self.KVJpegOrientationW(_zero_terminated(os.fspath(path), str, "path"))

    def test_property_available(self, dispatch, name):
        """True when the IDispatch pointer (an int) has a readable property name."""
        _size(dispatch, "dispatch", 2 ** (8 * ctypes.sizeof(c_void_p)) - 1)
        if isinstance(name, str):
            name = name.encode("mbcs")  # the ANSI code page, as the DLL reads it
        return self.KVTestPropertyAvailable(dispatch, _zero_terminated(name, bytes, "name")) == -1


class Misc(_Library):
    """KavrolinMisc.dll: all fourteen exports."""
    dll = "KavrolinMisc"

    def compress_bound(self, n):
        """The room KVCompress needs at most for n bytes (0 to 2**31 - 1)."""
        return self.KVCompressBound(_size(n, "n"))

    def base91_encode_into(self, data, out, capacity=None):
        """The basE91 text of data written as 8-bit characters into out
        (capacity characters of it, all by default); the count written."""
        source, n = _source(data, "base91_encode_into")
        dest, capacity = _target(out, capacity, 1, "out")
        return _checked(self.KVbasE91Encode(dest, capacity, source, n), "KVbasE91Encode")

    def base91_encode(self, data):
        """The basE91 text of data, as str."""
        out = bytearray(KV_BASE91_ENCODE_MAX(_bytes_view(data, "base91_encode").nbytes))
        return out[:self.base91_encode_into(data, out)].decode("ascii")

    def base91_decode_into(self, text, out, capacity=None):
        """The bytes of basE91 text (str, through KVbasE91DecodeW, or a
        buffer of 8-bit characters) written into out; the count written."""
        dest, capacity = _target(out, capacity, 1, "out")
        if isinstance(text, str):
            # The DLL counts 16-bit units: a character past U+FFFF is two.
            units = text.encode("utf-16-le")
            count = _size(len(units) // 2, "the length of text")
            source = ctypes.create_string_buffer(units, len(units) + 2)
            return _checked(self.KVbasE91DecodeW(dest, capacity, ctypes.cast(source, c_wchar_p), count),
                            "KVbasE91DecodeW")
        source, n = _source(text, "base91_decode_into")
        return _checked(self.KVbasE91Decode(dest, capacity, source, n), "KVbasE91Decode")

    def base91_decode(self, text):
        """The bytes of basE91 text (str, or a buffer of 8-bit characters)."""
        units = len(text.encode("utf-16-le")) // 2 if isinstance(text, str) else \
            _bytes_view(text, "base91_decode").nbytes
        out = bytearray(KV_BASE91_DECODE_MAX(units))
        return bytes(out[:self.base91_decode_into(text, out)])

    def compress_into(self, data, out, capacity=None):
        """One zlib stream of data written into out; its length."""
        source, n = _source(data, "compress_into")
        dest, capacity = _target(out, capacity, 1, "out")
        return _checked(self.KVCompress(dest, capacity, source, n), "KVCompress")

    def compress(self, data):
        """One zlib stream of data, as bytes."""
        out = bytearray(self.compress_bound(_bytes_view(data, "compress").nbytes))
        return bytes(out[:self.compress_into(data, out)])

    def uncompress_into(self, stream, out, capacity=None):
        """The data of a zlib stream written into out; its length."""
        source, n = _source(stream, "uncompress_into")
        dest, capacity = _target(out, capacity, 1, "out")
        return _checked(self.KVUncompress(dest, capacity, source, n), "KVUncompress")

    def uncompress(self, stream, size):
        """The data of a zlib stream, at most size bytes (the stream does not record its length)."""
        out = bytearray(_size(size, "size"))
        return bytes(out[:self.uncompress_into(stream, out)])


class Reenter(_Library):
    """KavrolinReenter.dll: the automation probe, the JPEG reader and the utilities."""
    dll = "KavrolinReenter"
