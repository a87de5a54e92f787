// Kavrolin.cs: P/Invoke declarations of KavrolinMisc.dll (Kavrolin.Misc) and
// KavrolinReenter.dll (Kavrolin.Reenter), for x86 and x64 processes alike:
// load the DLLs of the x86 package into a 32-bit process and those of the x64
// package into a 64-bit one (an AnyCPU program runs as whichever the machine
// gives it).
//
// Every export is stdcall (Winapi) under its exact name; every 16-bit
// character is a C# char (CharSet.Unicode), every 8-bit buffer a byte[].
// Results are as kavrolin.h gives them: counts -1 on failure, Booleans -1 and
// 0. The wrappers below size their buffers by KV_BASE91_ENCODE_MAX,
// KV_BASE91_DECODE_MAX and KVCompressBound and throw KavrolinException where
// a call answers -1.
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

        public static string Base91Encode(byte[] data)
        {
            var text = new char[KV_BASE91_ENCODE_MAX((uint)data.Length)];
            int n = KVbasE91EncodeW(text, text.Length, data, (uint)data.Length);
            if (n < 0) throw new KavrolinException("KVbasE91EncodeW failed");
            return new string(text, 0, n);
        }

        public static byte[] Base91Decode(string text)
        {
            var bytes = new byte[KV_BASE91_DECODE_MAX((uint)text.Length)];
            int n = KVbasE91DecodeW(bytes, bytes.Length, text.ToCharArray(), (uint)text.Length);
            if (n < 0) throw new KavrolinException("KVbasE91DecodeW failed");
            Array.Resize(ref bytes, n);
            return bytes;
        }

        public static byte[] Compress(byte[] data)
        {
            var stream = new byte[KVCompressBound((uint)data.Length)];
            int n = KVCompress(stream, (uint)stream.Length, data, (uint)data.Length);
            if (n < 0) throw new KavrolinException("KVCompress failed");
            Array.Resize(ref stream, n);
            return stream;
        }

        // The stream does not record its length: size is what was compressed.
        public static byte[] Uncompress(byte[] stream, int size)
        {
            var data = new byte[size];
            int n = KVUncompress(data, (uint)size, stream, (uint)stream.Length);
            if (n < 0) throw new KavrolinException("KVUncompress failed");
            Array.Resize(ref data, n);
            return data;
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
