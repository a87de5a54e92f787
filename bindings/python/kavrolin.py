"""ctypes binding of KavrolinMisc.dll and KavrolinReenter.dll (Windows).

    import kavrolin
    misc = kavrolin.Misc()                 # KavrolinMisc.dll beside this file
    misc = kavrolin.Misc(r"C:\\kv\\bin\\KavrolinMisc.dll")   # or a full path
    text = misc.base91_encode(b"test")    # 'fPNKd'
    misc.base91_decode(text)              # b'test'
    packed = misc.compress(data); misc.uncompress(packed, len(data))
    misc.jpeg_orientation(r"C:\\photos\\a.jpg")
    misc.KVCompressBound(100)             # every export, argtypes and restype set

A 32-bit Python loads the DLLs of the x86 package, a 64-bit one those of the
x64 package. The
DLL is loaded by full path: Python 3.8 and later do not search the current
directory or PATH for DLLs. The wrappers size their buffers by the worst case
(KV_BASE91_ENCODE_MAX, KV_BASE91_DECODE_MAX, KVCompressBound) and raise
KavrolinError where an export answers -1.
"""
import os
import ctypes
from ctypes import POINTER, byref, c_char_p, c_int32, c_uint8, c_uint32, c_void_p, c_wchar_p

__all__ = ["Misc", "Reenter", "KavrolinError", "KV_BASE91_ENCODE_MAX", "KV_BASE91_DECODE_MAX"]

# Results of KVJpegOrientationW other than a value.
KV_EXIF_NO_ORIENTATION = -1
KV_EXIF_FILE_ERROR = -2
KV_EXIF_NOT_JPEG = -1982
KV_EXIF_NOT_FOUND = -1983
KV_EXIF_BAD_BYTE_ORDER = -1984
KV_EXIF_BAD_LAYOUT = -1985

# BEGIN EXPORTS
# name: (restype, argtypes, DLLs)
_EXPORTS = {
    'KVDecrement32': (None, [POINTER(c_uint8)], ('KavrolinMisc', 'KavrolinReenter')),
    'KVIncrement32': (None, [POINTER(c_uint8)], ('KavrolinMisc', 'KavrolinReenter')),
    'KVPadCharsToW': (None, [c_wchar_p, c_char_p, c_uint32], ('KavrolinMisc', 'KavrolinReenter')),
    'KVJpegOrientationW': (c_int32, [c_wchar_p], ('KavrolinMisc', 'KavrolinReenter')),
    'KVTestPropertyAvailable': (c_int32, [c_void_p, c_char_p], ('KavrolinMisc', 'KavrolinReenter')),
    'KVbasE91DecodeBound': (c_int32, [c_uint32], ('KavrolinMisc',)),
    'KVbasE91Decode': (c_int32, [c_void_p, c_int32, c_char_p, c_uint32], ('KavrolinMisc',)),
    'KVbasE91DecodeW': (c_int32, [c_void_p, c_int32, c_wchar_p, c_uint32], ('KavrolinMisc',)),
    'KVbasE91EncodeBound': (c_int32, [c_uint32], ('KavrolinMisc',)),
    'KVbasE91Encode': (c_int32, [c_char_p, c_int32, c_void_p, c_uint32], ('KavrolinMisc',)),
    'KVbasE91EncodeW': (c_int32, [c_wchar_p, c_int32, c_void_p, c_uint32], ('KavrolinMisc',)),
    'KVCompress': (c_int32, [c_void_p, c_uint32, c_void_p, c_uint32], ('KavrolinMisc',)),
    'KVCompressBound': (c_uint32, [c_uint32], ('KavrolinMisc',)),
    'KVUncompress': (c_int32, [c_void_p, c_uint32, c_void_p, c_uint32], ('KavrolinMisc',)),
}
# END EXPORTS


class KavrolinError(Exception):
    """An export answered -1."""


def KV_BASE91_ENCODE_MAX(n):
    """The capacity with which the basE91 encoders never fail for lack of
    room, as kavrolin.h's macro of the same name (n: 0 to 2**32 - 1)."""
    if n <= 1744830460:
        return 2 * (8 * (n // 13) + 8 * (n % 13) // 13) + 4
    return 0x7FFFFFFF


def KV_BASE91_DECODE_MAX(n):
    """The same for the decoders."""
    if n // 2 < 1227133511:
        return 7 * (n // 8) + 7 * (n % 8) // 8 + 3
    return 0x7FFFFFFF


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


def _checked(result, name):
    if result < 0:
        raise KavrolinError("%s failed" % name)
    return result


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

    def increment(self, value):
        """value + 1 modulo 256, through KVIncrement32."""
        b = c_uint8(value)
        self.KVIncrement32(byref(b))
        return b.value

    def decrement(self, value):
        """value - 1 modulo 256, through KVDecrement32."""
        b = c_uint8(value)
        self.KVDecrement32(byref(b))
        return b.value

    def pad_chars(self, data):
        """Each byte of data as one 16-bit character (str), through KVPadCharsToW."""
        out = ctypes.create_unicode_buffer(len(data) + 1)
        self.KVPadCharsToW(out, data, len(data))
        return out[:len(data)]

    def jpeg_orientation(self, path):
        """The orientation value, or a negative KV_EXIF_ code."""
        return self.KVJpegOrientationW(os.fspath(path))

    def test_property_available(self, dispatch, name):
        """True when the IDispatch pointer (an int) has a readable property name."""
        if isinstance(name, str):
            name = name.encode("mbcs")  # the ANSI code page, as the DLL reads it
        return self.KVTestPropertyAvailable(dispatch, name) == -1


class Misc(_Library):
    """KavrolinMisc.dll: all fourteen exports."""
    dll = "KavrolinMisc"

    def base91_encode(self, data):
        """The basE91 text of bytes data, as str."""
        room = KV_BASE91_ENCODE_MAX(len(data))
        out = ctypes.create_string_buffer(room)
        n = _checked(self.KVbasE91Encode(out, room, data, len(data)), "KVbasE91Encode")
        return out.raw[:n].decode("ascii")

    def base91_decode(self, text):
        """The bytes of basE91 text (str, through KVbasE91DecodeW, or bytes)."""
        if isinstance(text, str):
            # The DLL counts 16-bit units: a character past U+FFFF is two.
            units = text.encode("utf-16-le")
            count = len(units) // 2
            room = KV_BASE91_DECODE_MAX(count)
            out = ctypes.create_string_buffer(room)
            source = ctypes.create_string_buffer(units, len(units) + 2)
            n = _checked(self.KVbasE91DecodeW(out, room, ctypes.cast(source, c_wchar_p), count), "KVbasE91DecodeW")
        else:
            room = KV_BASE91_DECODE_MAX(len(text))
            out = ctypes.create_string_buffer(room)
            n = _checked(self.KVbasE91Decode(out, room, bytes(text), len(text)), "KVbasE91Decode")
        return out.raw[:n]

    def compress(self, data):
        """One zlib stream of bytes data."""
        room = self.KVCompressBound(len(data))
        out = ctypes.create_string_buffer(room)
        n = _checked(self.KVCompress(out, room, data, len(data)), "KVCompress")
        return out.raw[:n]

    def uncompress(self, stream, size):
        """The data of a zlib stream, at most size bytes (the stream does not record its length)."""
        out = ctypes.create_string_buffer(max(size, 1))
        n = _checked(self.KVUncompress(out, size, stream, len(stream)), "KVUncompress")
        return out.raw[:n]


class Reenter(_Library):
    """KavrolinReenter.dll: the automation probe, the JPEG reader and the utilities."""
    dll = "KavrolinReenter"
