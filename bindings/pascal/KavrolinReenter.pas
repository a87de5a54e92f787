{ KavrolinReenter.pas: the five exports of KavrolinReenter.dll, under the
  same names and types as in Kavrolin.pas (which see). }
unit KavrolinReenter;

interface

const
  KavrolinReenterDll = 'KavrolinReenter.dll';

{ BEGIN EXPORTS KavrolinReenter }
procedure KVDecrement32(var B: Byte);
  stdcall; external KavrolinReenterDll name 'KVDecrement32';
procedure KVIncrement32(var B: Byte);
  stdcall; external KavrolinReenterDll name 'KVIncrement32';
procedure KVPadCharsToW(Dest: PWideChar; Source: PByte; Count: Cardinal);
  stdcall; external KavrolinReenterDll name 'KVPadCharsToW';
function KVJpegOrientationW(Path: PWideChar): LongInt;
  stdcall; external KavrolinReenterDll name 'KVJpegOrientationW';
function KVTestPropertyAvailable(const Obj: IDispatch; Name: PAnsiChar): LongInt;
  stdcall; external KavrolinReenterDll name 'KVTestPropertyAvailable';
{ END EXPORTS }

implementation

end.
