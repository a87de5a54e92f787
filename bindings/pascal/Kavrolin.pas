{ Kavrolin.pas: the exports of KavrolinMisc.dll for Free Pascal and Delphi,
  win32 and win64 (with the DLLs of bin/ of the x86 or the x64 package
  beside the program).

  Every export is stdcall under its exact name. The integer types are fixed
  in width in every compiler mode: LongInt (int32_t) and Cardinal (uint32_t),
  never Integer, which is 16-bit in the fpc and tp modes. Results are as
  kavrolin.h gives them: counts -1 on failure, Booleans -1 and 0.
  KavrolinReenter.pas declares the five exports of KavrolinReenter.dll under
  the same names; use one unit, or qualify (KavrolinReenter.KVIncrement32).

  The DLL is bound when the program starts and is found by the system's DLL
  search (beside the program first). }
unit Kavrolin;

interface

const
  KavrolinMiscDll = 'KavrolinMisc.dll';

  { Results of KVJpegOrientationW other than a value. }
  KV_EXIF_NO_ORIENTATION = -1;
  KV_EXIF_FILE_ERROR = -2;
  KV_EXIF_NOT_JPEG = -1982;
  KV_EXIF_NOT_FOUND = -1983;
  KV_EXIF_BAD_BYTE_ORDER = -1984;
  KV_EXIF_BAD_LAYOUT = -1985;

{ BEGIN EXPORTS KavrolinMisc }
procedure KVDecrement32(var B: Byte);
  stdcall; external KavrolinMiscDll name 'KVDecrement32';
procedure KVIncrement32(var B: Byte);
  stdcall; external KavrolinMiscDll name 'KVIncrement32';
procedure KVPadCharsToW(Dest: PWideChar; Source: PByte; Count: Cardinal);
  stdcall; external KavrolinMiscDll name 'KVPadCharsToW';
function KVJpegOrientationW(Path: PWideChar): LongInt;
  stdcall; external KavrolinMiscDll name 'KVJpegOrientationW';
function KVTestPropertyAvailable(const Obj: IDispatch; Name: PAnsiChar): LongInt;
  stdcall; external KavrolinMiscDll name 'KVTestPropertyAvailable';
function KVbasE91DecodeBound(N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVbasE91DecodeBound';
function KVbasE91Decode(Dest: Pointer; Capacity: LongInt; Source: PAnsiChar; N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVbasE91Decode';
function KVbasE91DecodeW(Dest: Pointer; Capacity: LongInt; Source: PWideChar; N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVbasE91DecodeW';
function KVbasE91EncodeBound(N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVbasE91EncodeBound';
function KVbasE91Encode(Dest: PAnsiChar; Capacity: LongInt; Source: Pointer; N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVbasE91Encode';
function KVbasE91EncodeW(Dest: PWideChar; Capacity: LongInt; Source: Pointer; N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVbasE91EncodeW';
function KVCompress(Dest: Pointer; Capacity: Cardinal; Source: Pointer; N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVCompress';
function KVCompressBound(N: Cardinal): Cardinal;
  stdcall; external KavrolinMiscDll name 'KVCompressBound';
function KVUncompress(Dest: Pointer; Capacity: Cardinal; Source: Pointer; N: Cardinal): LongInt;
  stdcall; external KavrolinMiscDll name 'KVUncompress';
{ END EXPORTS }

{ The capacity with which the basE91 coders never fail for lack of room, as
  kavrolin.h's macros of the same names compute it. }
function KV_BASE91_ENCODE_MAX(N: Cardinal): LongInt;
function KV_BASE91_DECODE_MAX(N: Cardinal): LongInt;

implementation

function KV_BASE91_ENCODE_MAX(N: Cardinal): LongInt;
begin
  if N <= 1744830460 then
    KV_BASE91_ENCODE_MAX := LongInt(2 * (8 * (N div 13) + 8 * (N mod 13) div 13) + 4)
  else
    KV_BASE91_ENCODE_MAX := $7FFFFFFF;
end;

function KV_BASE91_DECODE_MAX(N: Cardinal): LongInt;
begin
  if N div 2 < 1227133511 then
    KV_BASE91_DECODE_MAX := LongInt(7 * (N div 8) + 7 * (N mod 8) div 8 + 3)
  else
    KV_BASE91_DECODE_MAX := $7FFFFFFF;
end;

end.
