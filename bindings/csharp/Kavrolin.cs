// Kavrolin.cs: P/Invoke declarations of KavrolinMisc.dll (Kavrolin.Misc) and
// KavrolinReenter.dll (Kavrolin.Reenter), for x86 and x64 processes alike:
// load the DLLs of the x86 package into a 32-bit process and those of the x64
// package into a 64-bit one (an AnyCPU program runs as whichever the machine
// gives it).
//
// Every export is stdcall (Winapi) under its exact name; every 16-bit
// character is a C# char (CharSet.Unicode), every 8-bit buffer a byte[].
// Results are as kavrolin.h gives them: counts -1 on failure, Booleans -1 and
// 0. The wrappers of Kavrolin.Misc below check their arguments before they
// call (ArgumentNullException, ArgumentOutOfRangeException for a capacity
// that is negative or more than the array holds), size their buffers by
// KV_BASE91_ENCODE_MAX, KV_BASE91_DECODE_MAX and KVCompressBound, or write
// into the caller's (the ...Into ones, which return the count), and throw
// KavrolinException where a call answers -1.
//
// The DLL is found by the process's DLL search (beside the program first).
// To load it from elsewhere, call Kavrolin.Library.Load with its full path
// before the first call: the declarations then bind to the loaded module.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Kavrolin
{
    public class KavrolinException : Exception
    {
        public KavrolinException(string message) : base(message) { }
    }

    public static class Library
    {
        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, ExactSpelling = true, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string path);

        // Loads the DLL at path (for example @"C:\kavrolin\bin\KavrolinMisc.dll")
        // and keeps it loaded for the life of the process.
        public static void Load(string path)
        {
            if (LoadLibraryW(path) == IntPtr.Zero)
                throw new System.ComponentModel.Win32Exception(Marshal.GetLastWin32Error(), path);
        }
    }

    public static class Misc
    {
        const string Dll = "KavrolinMisc.dll";

        // Results of KVJpegOrientationW other than a value.
        public const int KV_EXIF_NO_ORIENTATION = -1;
        public const int KV_EXIF_FILE_ERROR = -2;
        public const int KV_EXIF_NOT_JPEG = -1982;
        public const int KV_EXIF_NOT_FOUND = -1983;
        public const int KV_EXIF_BAD_BYTE_ORDER = -1984;
        public const int KV_EXIF_BAD_LAYOUT = -1985;

        // The capacity with which the basE91 coders never fail for lack of
        // room, as kavrolin.h's macros of the same names compute it.
        public static int KV_BASE91_ENCODE_MAX(uint n)
        {
            return n <= 1744830460u ? (int)(2u * (8u * (n / 13u) + 8u * (n % 13u) / 13u) + 4u) : 0x7FFFFFFF;
        }

        public static int KV_BASE91_DECODE_MAX(uint n)
        {
            return n / 2u < 1227133511u ? (int)(7u * (n / 8u) + 7u * (n % 8u) / 8u + 3u) : 0x7FFFFFFF;
        }

        // BEGIN EXPORTS KavrolinMisc
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern void KVDecrement32(ref byte b);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern void KVIncrement32(ref byte b);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern void KVPadCharsToW([Out] char[] dest, [In] byte[] source, uint count);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVJpegOrientationW([MarshalAs(UnmanagedType.LPWStr)] string path);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVTestPropertyAvailable([MarshalAs(UnmanagedType.IDispatch)] object obj, [MarshalAs(UnmanagedType.LPStr)] string name);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVbasE91DecodeBound(uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVbasE91Decode([Out] byte[] dest, int capacity, [In] byte[] source, uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVbasE91DecodeW([Out] byte[] dest, int capacity, [In] char[] source, uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVbasE91EncodeBound(uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVbasE91Encode([Out] byte[] dest, int capacity, [In] byte[] source, uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVbasE91EncodeW([Out] char[] dest, int capacity, [In] byte[] source, uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVCompress([Out] byte[] dest, uint capacity, [In] byte[] source, uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern uint KVCompressBound(uint n);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVUncompress([Out] byte[] dest, uint capacity, [In] byte[] source, uint n);
        // END EXPORTS

        // The wrappers check every buffer and size before they call: a null
        // buffer is an ArgumentNullException, a capacity that is negative or
        // more than the array holds an ArgumentOutOfRangeException, and
        // nothing is called then.
        static void CheckRoom(Array dest, int capacity)
        {
            if (dest == null)
                throw new ArgumentNullException("dest");
            if (capacity < 0 || capacity > dest.Length)
                throw new ArgumentOutOfRangeException("capacity", capacity,
                    "capacity must be from 0 to the length of dest (" + dest.Length + ")");
        }

        static void CheckSource(object source, string name)
        {
            if (source == null)
                throw new ArgumentNullException(name);
        }

        static int Checked(int n, string export)
        {
            if (n < 0) throw new KavrolinException(export + " failed");
            return n;
        }

        static T[] Trimmed<T>(T[] array, int n)
        {
            Array.Resize(ref array, n);
            return array;
        }

        // The room KVCompress needs at most for n bytes.
        public static uint CompressBound(int n)
        {
            if (n < 0)
                throw new ArgumentOutOfRangeException("n", n, "n must not be negative");
            return KVCompressBound((uint)n);
        }

        // The basE91 text of data as 16-bit characters in dest[0..capacity); the count written.
        public static int Base91EncodeInto(byte[] data, char[] dest, int capacity)
        {
            CheckSource(data, "data");
            CheckRoom(dest, capacity);
            return Checked(KVbasE91EncodeW(dest, capacity, data, (uint)data.Length), "KVbasE91EncodeW");
        }

        public static string Base91Encode(byte[] data)
        {
            CheckSource(data, "data");
            var text = new char[KV_BASE91_ENCODE_MAX((uint)data.Length)];
            return new string(text, 0, Base91EncodeInto(data, text, text.Length));
        }

        // The bytes of basE91 text in dest[0..capacity); the count written.
        public static int Base91DecodeInto(string text, byte[] dest, int capacity)
        {
            CheckSource(text, "text");
            CheckRoom(dest, capacity);
            return Checked(KVbasE91DecodeW(dest, capacity, text.ToCharArray(), (uint)text.Length), "KVbasE91DecodeW");
        }

        public static byte[] Base91Decode(string text)
        {
            CheckSource(text, "text");
            var bytes = new byte[KV_BASE91_DECODE_MAX((uint)text.Length)];
            return Trimmed(bytes, Base91DecodeInto(text, bytes, bytes.Length));
        }

        // One zlib stream of data in dest[0..capacity); its length.
        public static int CompressInto(byte[] data, byte[] dest, int capacity)
        {
            CheckSource(data, "data");
            CheckRoom(dest, capacity);
            return Checked(KVCompress(dest, (uint)capacity, data, (uint)data.Length), "KVCompress");
        }

        public static byte[] Compress(byte[] data)
        {
            CheckSource(data, "data");
            uint bound = CompressBound(data.Length);
            if (bound > int.MaxValue)
                throw new ArgumentOutOfRangeException("data", data.Length, "data is too long for one stream");
            var stream = new byte[bound];
            return Trimmed(stream, CompressInto(data, stream, stream.Length));
        }

        // The data of a zlib stream in dest[0..capacity); its length.
        public static int UncompressInto(byte[] stream, byte[] dest, int capacity)
        {
            CheckSource(stream, "stream");
            CheckRoom(dest, capacity);
            return Checked(KVUncompress(dest, (uint)capacity, stream, (uint)stream.Length), "KVUncompress");
        }

        // The stream does not record its length: size is what was compressed.
        public static byte[] Uncompress(byte[] stream, int size)
        {
            CheckSource(stream, "stream");
            if (size < 0)
                throw new ArgumentOutOfRangeException("size", size, "size must not be negative");
            var data = new byte[size];
            return Trimmed(data, UncompressInto(stream, data, size));
        }

        // Each byte of data as one 16-bit character.
        public static string PadChars(byte[] data)
        {
            CheckSource(data, "data");
            var chars = new char[data.Length];
            KVPadCharsToW(chars, data, (uint)data.Length);
            return new string(chars);
        }
    }

    public static class Reenter
    {
        const string Dll = "KavrolinReenter.dll";

        // BEGIN EXPORTS KavrolinReenter
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern void KVDecrement32(ref byte b);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern void KVIncrement32(ref byte b);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern void KVPadCharsToW([Out] char[] dest, [In] byte[] source, uint count);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVJpegOrientationW([MarshalAs(UnmanagedType.LPWStr)] string path);
        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Unicode, ExactSpelling = true)]
        public static extern int KVTestPropertyAvailable([MarshalAs(UnmanagedType.IDispatch)] object obj, [MarshalAs(UnmanagedType.LPStr)] string name);
        // END EXPORTS
    }
}
