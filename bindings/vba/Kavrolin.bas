Attribute VB_Name = "Kavrolin"
' Kavrolin.bas: the exports of KavrolinMisc.dll for VBA (Office), 32-bit and
' 64-bit: import the module (File > Import File...).
'
' 32-bit Office loads the DLLs of the x86 package, 64-bit Office those of
' the x64 package (KavrolinArch says which). VBA finds a DLL by the system's
' search, which does not look beside the workbook: call KavrolinLoad with the
' package's folder (or its bin folder) before the first call, for example
'     KavrolinLoad ThisWorkbook.Path & "\kavrolin-3.12.0-win-" & KavrolinArch
' (the declarations below then bind to the module already loaded).
'
' Every export is stdcall, which Declare always is. Long is 32-bit in every
' VBA; LongPtr (VBA 7) is as wide as a pointer. Buffers go as their first
' element, by reference: KVCompress(packed(0), UBound(packed) + 1, data(0), n).
' A path goes as StrPtr(path): a String argument would be converted to ANSI.
' Results are as kavrolin.h gives them: counts -1 on failure, Booleans -1
' (True) and 0 (False).
Option Explicit

' Results of KVJpegOrientationW other than a value.
Public Const KV_EXIF_NO_ORIENTATION As Long = -1
Public Const KV_EXIF_FILE_ERROR As Long = -2
Public Const KV_EXIF_NOT_JPEG As Long = -1982
Public Const KV_EXIF_NOT_FOUND As Long = -1983
Public Const KV_EXIF_BAD_BYTE_ORDER As Long = -1984
Public Const KV_EXIF_BAD_LAYOUT As Long = -1985

' BEGIN EXPORTS KavrolinMisc
#If VBA7 Then
    Public Declare PtrSafe Sub KVDecrement32 Lib "KavrolinMisc.dll" _
        (ByRef b As Byte)
    Public Declare PtrSafe Sub KVIncrement32 Lib "KavrolinMisc.dll" _
        (ByRef b As Byte)
    Public Declare PtrSafe Sub KVPadCharsToW Lib "KavrolinMisc.dll" _
        (ByRef dest As Integer, ByRef source As Byte, ByVal count As Long)
    Public Declare PtrSafe Function KVJpegOrientationW Lib "KavrolinMisc.dll" _
        (ByVal path As LongPtr) As Long
    Public Declare PtrSafe Function KVTestPropertyAvailable Lib "KavrolinMisc.dll" _
        (ByVal obj As Object, ByVal propertyName As String) As Long
    Public Declare PtrSafe Function KVbasE91DecodeBound Lib "KavrolinMisc.dll" _
        (ByVal n As Long) As Long
    Public Declare PtrSafe Function KVbasE91Decode Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare PtrSafe Function KVbasE91DecodeW Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Integer, ByVal n As Long) As Long
    Public Declare PtrSafe Function KVbasE91EncodeBound Lib "KavrolinMisc.dll" _
        (ByVal n As Long) As Long
    Public Declare PtrSafe Function KVbasE91Encode Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare PtrSafe Function KVbasE91EncodeW Lib "KavrolinMisc.dll" _
        (ByRef dest As Integer, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare PtrSafe Function KVCompress Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare PtrSafe Function KVCompressBound Lib "KavrolinMisc.dll" _
        (ByVal n As Long) As Long
    Public Declare PtrSafe Function KVUncompress Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
#Else
    Public Declare Sub KVDecrement32 Lib "KavrolinMisc.dll" _
        (ByRef b As Byte)
    Public Declare Sub KVIncrement32 Lib "KavrolinMisc.dll" _
        (ByRef b As Byte)
    Public Declare Sub KVPadCharsToW Lib "KavrolinMisc.dll" _
        (ByRef dest As Integer, ByRef source As Byte, ByVal count As Long)
    Public Declare Function KVJpegOrientationW Lib "KavrolinMisc.dll" _
        (ByVal path As Long) As Long
    Public Declare Function KVTestPropertyAvailable Lib "KavrolinMisc.dll" _
        (ByVal obj As Object, ByVal propertyName As String) As Long
    Public Declare Function KVbasE91DecodeBound Lib "KavrolinMisc.dll" _
        (ByVal n As Long) As Long
    Public Declare Function KVbasE91Decode Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare Function KVbasE91DecodeW Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Integer, ByVal n As Long) As Long
    Public Declare Function KVbasE91EncodeBound Lib "KavrolinMisc.dll" _
        (ByVal n As Long) As Long
    Public Declare Function KVbasE91Encode Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare Function KVbasE91EncodeW Lib "KavrolinMisc.dll" _
        (ByRef dest As Integer, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare Function KVCompress Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
    Public Declare Function KVCompressBound Lib "KavrolinMisc.dll" _
        (ByVal n As Long) As Long
    Public Declare Function KVUncompress Lib "KavrolinMisc.dll" _
        (ByRef dest As Byte, ByVal capacity As Long, ByRef source As Byte, ByVal n As Long) As Long
#End If
' END EXPORTS

#If VBA7 Then
    Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal path As LongPtr) As LongPtr
#Else
    Private Declare Function LoadLibraryW Lib "kernel32" (ByVal path As Long) As Long
#End If

' The package whose DLLs this Office loads.
#If Win64 Then
    Public Const KavrolinArch As String = "x64"
#Else
    Public Const KavrolinArch As String = "x86"
#End If

' Loads KavrolinMisc.dll from folder or folder\bin and keeps it loaded;
' False when it cannot be loaded (not there, or the other architecture's).
Public Function KavrolinLoad(ByVal folder As String) As Boolean
    KavrolinLoad = LoadLibraryW(StrPtr(folder & "\KavrolinMisc.dll")) <> 0
    If Not KavrolinLoad Then KavrolinLoad = LoadLibraryW(StrPtr(folder & "\bin\KavrolinMisc.dll")) <> 0
End Function

' The capacity with which the basE91 coders never fail for lack of room, as
' kavrolin.h's macros of the same names compute it (n as an unsigned 32-bit
' number in a Double, 0 to 4294967295).
Public Function KV_BASE91_ENCODE_MAX(ByVal n As Double) As Long
    If n <= 1744830460# Then
        KV_BASE91_ENCODE_MAX = 2 * (8 * Int(n / 13) + Int(8 * (n - 13 * Int(n / 13)) / 13)) + 4
    Else
        KV_BASE91_ENCODE_MAX = &H7FFFFFFF
    End If
End Function

Public Function KV_BASE91_DECODE_MAX(ByVal n As Double) As Long
    If Int(n / 2) < 1227133511# Then
        KV_BASE91_DECODE_MAX = 7 * Int(n / 8) + Int(7 * (n - 8 * Int(n / 8)) / 8) + 3
    Else
        KV_BASE91_DECODE_MAX = &H7FFFFFFF
    End If
End Function
