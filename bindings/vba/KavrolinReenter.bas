Attribute VB_Name = "KavrolinReenter"
' KavrolinReenter.bas: the five exports of KavrolinReenter.dll, under the same
' names and types as in Kavrolin.bas (which see). With both modules imported,
' qualify the calls: KavrolinReenter.KVIncrement32 b.
Option Explicit

' BEGIN EXPORTS KavrolinReenter
#If VBA7 Then
    Public Declare PtrSafe Sub KVDecrement32 Lib "KavrolinReenter.dll" _
        (ByRef b As Byte)
    Public Declare PtrSafe Sub KVIncrement32 Lib "KavrolinReenter.dll" _
        (ByRef b As Byte)
    Public Declare PtrSafe Sub KVPadCharsToW Lib "KavrolinReenter.dll" _
        (ByRef dest As Integer, ByRef source As Byte, ByVal count As Long)
    Public Declare PtrSafe Function KVJpegOrientationW Lib "KavrolinReenter.dll" _
        (ByVal path As LongPtr) As Long
    Public Declare PtrSafe Function KVTestPropertyAvailable Lib "KavrolinReenter.dll" _
        (ByVal obj As Object, ByVal propertyName As String) As Long
#Else
    Public Declare Sub KVDecrement32 Lib "KavrolinReenter.dll" _
        (ByRef b As Byte)
    Public Declare Sub KVIncrement32 Lib "KavrolinReenter.dll" _
        (ByRef b As Byte)
    Public Declare Sub KVPadCharsToW Lib "KavrolinReenter.dll" _
        (ByRef dest As Integer, ByRef source As Byte, ByVal count As Long)
    Public Declare Function KVJpegOrientationW Lib "KavrolinReenter.dll" _
        (ByVal path As Long) As Long
    Public Declare Function KVTestPropertyAvailable Lib "KavrolinReenter.dll" _
        (ByVal obj As Object, ByVal propertyName As String) As Long
#End If
' END EXPORTS

#If VBA7 Then
    Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" (ByVal path As LongPtr) As LongPtr
#Else
    Private Declare Function LoadLibraryW Lib "kernel32" (ByVal path As Long) As Long
#End If

' Loads KavrolinReenter.dll from folder, as Kavrolin.KavrolinLoad does.
Public Function KavrolinReenterLoad(ByVal folder As String) As Boolean
    KavrolinReenterLoad = LoadLibraryW(StrPtr(folder & "\KavrolinReenter.dll")) <> 0
    If Not KavrolinReenterLoad Then KavrolinReenterLoad = LoadLibraryW(StrPtr(folder & "\bin\KavrolinReenter.dll")) <> 0
End Function
