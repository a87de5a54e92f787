// The wrappers of Kavrolin.Misc under mono, against csharp_stub.c in place
// of KavrolinMisc.dll: each answer must be what the stub's copy gives, with
// the capacity the wrapper should pass; each refusal must throw its
// exception with nothing called. One line per fault; exit status 1 on any.
using System;
using System.Runtime.InteropServices;
using Kavrolin;

static class CsharpWrappers
{
    [DllImport("KavrolinMisc.dll")] static extern int StubCalls();
    [DllImport("KavrolinMisc.dll")] static extern int StubLastCapacity();

    static int faults;

    static void Fault(string text)
    {
        Console.WriteLine(text);
        ++faults;
    }

    static string Show(object value)
    {
        var bytes = value as byte[];
        return bytes == null ? "\"" + value + "\"" : BitConverter.ToString(bytes);
    }

    static void Answer(string name, Func<object> call, object want, int capacity)
    {
        try
        {
            var got = call();
            if (Show(got) != Show(want))
                Fault(name + ": " + Show(got) + ", not " + Show(want));
            if (capacity >= 0 && StubLastCapacity() != capacity)
                Fault(name + ": capacity " + StubLastCapacity() + ", not " + capacity);
        }
        catch (Exception e)
        {
            Fault(name + ": threw " + e.GetType().Name + ": " + e.Message);
        }
    }

    static void Refused<E>(string name, Action call) where E : Exception
    {
        int before = StubCalls();
        try
        {
            call();
            Fault(name + ": threw no " + typeof(E).Name);
        }
        catch (Exception e)
        {
            if (e.GetType() != typeof(E))
                Fault(name + ": threw " + e.GetType().Name + ", not " + typeof(E).Name + ": " + e.Message);
        }
        if (StubCalls() != before)
            Fault(name + ": the DLL was called");
    }

    static int Main()
    {
        byte[] abc = { 0x41, 0x42, 0x43 }, none = new byte[0];
        Answer("Compress", () => Misc.Compress(abc), abc, 16);
        Answer("Compress, empty", () => Misc.Compress(none), none, 13);
        Answer("Uncompress", () => Misc.Uncompress(abc, 3), abc, 3);
        Answer("Uncompress, room to spare", () => Misc.Uncompress(abc, 100), abc, 100);
        Answer("Uncompress, empty", () => Misc.Uncompress(none, 0), none, 0);
        Answer("CompressBound(4096)", () => Misc.CompressBound(4096), 4110u, -1);
        Answer("Base91Encode", () => Misc.Base91Encode(abc), "ABC", Misc.KV_BASE91_ENCODE_MAX(3));
        Answer("Base91Encode, empty", () => Misc.Base91Encode(none), "", Misc.KV_BASE91_ENCODE_MAX(0));
        Answer("Base91Decode", () => Misc.Base91Decode("ABC"), abc, Misc.KV_BASE91_DECODE_MAX(3));
        Answer("PadChars", () => Misc.PadChars(new byte[] { 0x41, 0x00, 0xE9 }), "A\0\u00E9", -1);
        var room = new byte[8];
        Answer("CompressInto, exactly the room", () => Misc.CompressInto(abc, room, 3), 3, 3);
        Answer("UncompressInto, part of the array", () => Misc.UncompressInto(abc, room, 5), 3, 5);
        Answer("Base91EncodeInto", () => Misc.Base91EncodeInto(abc, new char[3], 3), 3, 3);
        Answer("Base91DecodeInto", () => Misc.Base91DecodeInto("ABC", room, 8), 3, 8);

        // -1 from the DLL
        foreach (var call in new Func<object>[] {
                     () => Misc.Uncompress(abc, 2), () => Misc.CompressInto(abc, room, 2),
                     () => Misc.Base91EncodeInto(abc, new char[2], 2) })
        {
            try
            {
                call();
                Fault("an export's -1 threw no KavrolinException");
            }
            catch (KavrolinException) { }
        }

        Refused<ArgumentOutOfRangeException>("Uncompress(size -1)", () => Misc.Uncompress(abc, -1));
        Refused<ArgumentOutOfRangeException>("Uncompress(size int.MinValue)", () => Misc.Uncompress(abc, int.MinValue));
        Refused<ArgumentOutOfRangeException>("CompressBound(-1)", () => Misc.CompressBound(-1));
        Refused<ArgumentOutOfRangeException>("CompressInto, capacity past the array", () => Misc.CompressInto(abc, room, 9));
        Refused<ArgumentOutOfRangeException>("CompressInto, capacity -1", () => Misc.CompressInto(abc, room, -1));
        Refused<ArgumentOutOfRangeException>("UncompressInto, capacity past the array",
                                             () => Misc.UncompressInto(abc, new byte[2], 3));
        Refused<ArgumentOutOfRangeException>("Base91EncodeInto, capacity past the array",
                                             () => Misc.Base91EncodeInto(abc, new char[3], 4));
        Refused<ArgumentOutOfRangeException>("Base91DecodeInto, capacity past the array",
                                             () => Misc.Base91DecodeInto("ABC", new byte[2], 3));
        Refused<ArgumentOutOfRangeException>("Base91DecodeInto, capacity int.MaxValue",
                                             () => Misc.Base91DecodeInto("ABC", room, int.MaxValue));
        Refused<ArgumentNullException>("Compress(null)", () => Misc.Compress(null));
        Refused<ArgumentNullException>("Uncompress(null)", () => Misc.Uncompress(null, 3));
        Refused<ArgumentNullException>("Base91Encode(null)", () => Misc.Base91Encode(null));
        Refused<ArgumentNullException>("Base91Decode(null)", () => Misc.Base91Decode(null));
        Refused<ArgumentNullException>("PadChars(null)", () => Misc.PadChars(null));
        Refused<ArgumentNullException>("CompressInto(dest null)", () => Misc.CompressInto(abc, null, 0));
        Refused<ArgumentNullException>("Base91EncodeInto(dest null)", () => Misc.Base91EncodeInto(abc, null, 0));
        return faults == 0 ? 0 : 1;
    }
}
