{ Every export through the Pascal units, one answer a line, named and shown
  as cross_build_answers shows them (tests/frame/cross_build_answers.cpp): the
  test compares each line with that program's answer of the same name. The
  export cases (tests/frame/export_cases.tsv) come first, written out as
  Pascal by tools/export_cases.py (export_cases.inc).
    pascal_host <folder of the EXIF sample files> }
program pascal_host;

{$mode objfpc}{$H+}
{$Q-}{$R-}

uses
  Kavrolin, KavrolinReenter;

type
  TBytes = array of Byte;
  TProbe = function(const Obj: IDispatch; Name: PAnsiChar): LongInt; stdcall;
  TOrientation = function(Path: PWideChar): LongInt; stdcall;
  TByteStep = procedure(var B: Byte); stdcall;
  TPad = procedure(Dest: PWideChar; Source: PByte; Count: Cardinal); stdcall;
  TStepCase = record
    Name: ShortString;
    Before, Incremented, Decremented: array[0..3] of Byte;
  end;
  TPadCase = record
    Name: ShortString;
    Count: Cardinal;
    Source: array[0..4] of Byte;
    Widened: array[0..4] of Word;
  end;

{ The byte utilities' cases of every host (tests/utils/byte_utility_cases.h). }
{$I byte_cases.inc}

const
  IID_IDispatch: TGUID = '{00020400-0000-0000-C000-000000000046}';
  CLSCTX_INPROC_SERVER = 1;
  DllNames: array[0..1] of string = ('Misc', 'Reenter');

function CoInitialize(Reserved: Pointer): LongInt; stdcall; external 'ole32.dll';
procedure CoUninitialize; stdcall; external 'ole32.dll';
function CLSIDFromProgID(ProgId: PWideChar; out Clsid: TGUID): LongInt; stdcall; external 'ole32.dll';
function CoCreateInstance(const Clsid: TGUID; Outer: Pointer; Context: LongWord; const Iid: TGUID;
  out Obj): LongInt; stdcall; external 'ole32.dll';

function GetTempPathW(Size: LongWord; Buffer: PWideChar): LongWord; stdcall; external 'kernel32.dll';
function GetTempFileNameW(Dir, Prefix: PWideChar; Unique: LongWord; Name: PWideChar): LongWord; stdcall;
  external 'kernel32.dll';
function CreateFileW(Name: PWideChar; Access, Share: LongWord; Security: Pointer; Disposition, Flags: LongWord;
  Template: THandle): THandle; stdcall; external 'kernel32.dll';
function WriteFile(F: THandle; Data: Pointer; N: LongWord; out Written: LongWord; Overlapped: Pointer): LongBool;
  stdcall; external 'kernel32.dll';
function CloseHandle(H: THandle): LongBool; stdcall; external 'kernel32.dll';
function DeleteFileW(Name: PWideChar): LongBool; stdcall; external 'kernel32.dll';

procedure Answer(const Name, Value: string);
begin
  WriteLn(Name, ' = ', Value);
end;

{ The export cases' answer lines, as tests/harness/case_host.h writes them. }
const
  CaseFillByte = $CC;
var
  CaseDll: string;
  CaseLine: string;
  CaseFailed: Boolean;
  CaseFailures: Integer = 0;

function CaseHex(V: Cardinal): string;
const
  Digits: array[0..15] of Char = '0123456789abcdef';
var
  I: Integer;
begin
  Result := '';
  for I := 7 downto 0 do
    Result := Result + Digits[(V shr (4 * I)) and 15];
end;

procedure CaseFail(const What: string);
begin
  WriteLn(CaseLine, ' FAILED: ', What);
  if not CaseFailed then
    CaseFailures := CaseFailures + 1;
  CaseFailed := True;
end;

procedure CaseBegin(const ExportName, CaseName: string);
begin
  CaseLine := 'case ' + ExportName + ' ' + CaseName + ' [' + CaseDll + '] =';
  CaseFailed := False;
end;

procedure CaseEnd;
begin
  WriteLn(CaseLine);
end;

procedure CaseVoid;
begin
  CaseLine := CaseLine + ' -';
end;

procedure CaseResult(R, Want: Int64);
var
  T, W: string;
begin
  System.Str(R, T);
  CaseLine := CaseLine + ' ' + T;
  if R <> Want then
  begin
    System.Str(Want, W);
    CaseFail('the result (wanted ' + W + ')');
  end;
end;

procedure CaseBuffer(const Name: string; P: PByte; Size: Integer; Want: PByte; WantSize: Integer);
var
  H: Cardinal;
  I: Integer;
  Expected: Byte;
  T: string;
begin
  H := 2166136261;
  for I := 0 to Size - 1 do
    H := Cardinal(QWord(H xor P[I]) * 16777619);
  System.Str(Size, T);
  CaseLine := CaseLine + ' ' + Name + '=' + T + ':' + CaseHex(H);
  if Want = nil then
    Exit;
  for I := 0 to Size - 1 do
  begin
    if I < WantSize then Expected := Want[I] else Expected := CaseFillByte;
    if P[I] <> Expected then
    begin
      System.Str(I, T);
      CaseFail(Name + ' (byte ' + T + ')');
      Exit;
    end;
  end;
end;

function CaseFile(out Path: UnicodeString; Bytes: PByte; N: Integer): Boolean;
var
  Dir: array[0..299] of WideChar;
  Name: array[0..299] of WideChar;
  F: THandle;
  Written: LongWord;
begin
  Path := '';
  Result := (GetTempPathW(280, @Dir[0]) <> 0) and (GetTempFileNameW(@Dir[0], 'kvc', 0, @Name[0]) <> 0);
  if not Result then
  begin
    CaseFail('no temporary file');
    Exit;
  end;
  Path := PWideChar(@Name[0]);
  F := CreateFileW(PWideChar(Path), $40000000, 0, nil, 2, 0, 0);
  Written := 0;
  Result := F <> THandle(-1);
  if Result then
  begin
    if N > 0 then
      WriteFile(F, Bytes, N, Written, nil);
    CloseHandle(F);
    Result := Integer(Written) = N;
  end;
  if not Result then
    CaseFail('the temporary file cannot be written');
end;

procedure CaseUnfile(const Path: UnicodeString);
begin
  if Path <> '' then
    DeleteFileW(PWideChar(Path));
end;

function CaseMissing(out Path: UnicodeString): Boolean;
begin
  Result := CaseFile(Path, nil, 0);
  CaseUnfile(Path);
end;

function IntText(V: Int64): string;
begin
  System.Str(V, Result);
end;

function Fnv(Data: PByte; N: PtrUInt): Cardinal;
var
  I: PtrUInt;
begin
  Result := 2166136261;
  I := 0;
  while I < N do
  begin
    Result := Cardinal(QWord(Result xor Data[I]) * 16777619);
    I := I + 1;
  end;
end;

{ A count as its number, a result as length:FNV-1a of its bytes. }
function Show(Data: Pointer; N: LongInt; UnitSize: Integer): string;
const
  Digits: array[0..15] of Char = '0123456789abcdef';
var
  H: Cardinal;
  I: Integer;
  Hex: string;
begin
  if N < 0 then
    Exit(IntText(N));
  H := Fnv(Data, PtrUInt(N) * PtrUInt(UnitSize));
  Hex := '';
  for I := 7 downto 0 do
    Hex := Hex + Digits[(H shr (4 * I)) and 15];
  Result := IntText(N) + ':' + Hex;
end;

function RandomBytes(N: Integer; Seed: Cardinal): TBytes;
var
  I: Integer;
begin
  Result := nil;
  SetLength(Result, N);
  for I := 0 to N - 1 do
  begin
    Seed := Cardinal(QWord(Seed) * 1103515245 + 12345);
    Result[I] := Seed shr 24;
  end;
end;

function Filled(N: Integer; Value: Byte): TBytes;
begin
  Result := nil;
  SetLength(Result, N);
  if N > 0 then
    FillChar(Result[0], N, Value);
end;

function Start(const B: TBytes): Pointer;
begin
  if Length(B) = 0 then
    Result := nil
  else
    Result := @B[0];
end;

function Max(A, B: LongInt): LongInt;
begin
  if A > B then Result := A else Result := B;
end;

procedure CodecInput(const Name: string; const Data: TBytes);
var
  K: string;
  N: Cardinal;
  Bound, Chars, DBound, PackedLength: LongInt;
  ZBound, Cap: Cardinal;
  Text: array of AnsiChar;
  Wide: array of WideChar;
  Back, Stream, Plain: TBytes;
begin
  K := 'base91 ' + Name;
  N := Length(Data);
  Bound := KVbasE91EncodeBound(N);
  Answer(K + ' encode bound', IntText(Bound));
  SetLength(Text, Bound + 1);
  SetLength(Wide, Bound + 1);
  Chars := KVbasE91Encode(@Text[0], Bound, Start(Data), N);
  Answer(K + ' encode', Show(@Text[0], Chars, 1));
  Answer(K + ' encodeW', Show(@Wide[0], KVbasE91EncodeW(@Wide[0], Bound, Start(Data), N), 2));
  if Chars < 0 then
    Exit;
  Answer(K + ' encode one short', IntText(KVbasE91Encode(@Text[0], Chars - 1, Start(Data), N)));
  DBound := KVbasE91DecodeBound(Chars);
  Answer(K + ' decode bound', IntText(DBound));
  SetLength(Back, Max(DBound, Length(Data)) + 1);
  Answer(K + ' decode', Show(@Back[0], KVbasE91Decode(@Back[0], DBound, @Text[0], Chars), 1));
  Answer(K + ' decodeW', Show(@Back[0], KVbasE91DecodeW(@Back[0], DBound, @Wide[0], Chars), 1));
  Answer(K + ' decode one short', IntText(KVbasE91Decode(@Back[0], LongInt(N) - 1, @Text[0], Chars)));

  ZBound := KVCompressBound(N);
  Answer('zlib ' + Name + ' bound', IntText(ZBound));
  SetLength(Stream, ZBound);
  PackedLength := KVCompress(@Stream[0], ZBound, Start(Data), N);
  Answer('zlib ' + Name + ' compress', Show(@Stream[0], PackedLength, 1));
  if PackedLength < 0 then
    Exit;
  SetLength(Plain, Length(Data) + 1);
  Cap := Length(Data);
  Answer('zlib ' + Name + ' uncompress', Show(@Plain[0], KVUncompress(@Plain[0], Cap, @Stream[0], PackedLength), 1));
  if PackedLength > 2 then
    Answer('zlib ' + Name + ' cut stream', IntText(KVUncompress(@Plain[0], Cap, @Stream[0], PackedLength - 1)));
  if Cap > 0 then
    Answer('zlib ' + Name + ' one short', IntText(KVUncompress(@Plain[0], Cap - 1, @Stream[0], PackedLength)));
end;

function CaseObject(out Obj: IDispatch; const ProgId: UnicodeString): Boolean;
var
  Clsid: TGUID;
begin
  Obj := nil;
  Result := (CLSIDFromProgID(PWideChar(ProgId), Clsid) >= 0) and
            (CoCreateInstance(Clsid, nil, CLSCTX_INPROC_SERVER, IID_IDispatch, Obj) >= 0);
  if not Result then
    CaseFail('cannot make ' + string(ProgId));
end;

{$I export_cases.inc}

procedure Codec;
const
  Ends: array[0..8] of Cardinal = (0, 1, 13, 14, 65535, $10000000, $7FFFFFFF, $80000000, $FFFFFFFF);
  Worst: array[0..10] of Cardinal = (0, 1, 3, 13, 33, 1413, 1744830460, 1744830461, 2454267021, 2454267022,
                                     $FFFFFFFF);
  BadNames: array[0..4] of string = ('quote', 'space', 'high bytes', 'one char', 'tildes');
  BadTexts: array[0..4] of AnsiString = ('fPN"d', 'ab cd', #$80#$81, 'A', '~~~~');
var
  All: TBytes;
  I: Integer;
  K: string;
  Out16: array[0..15] of Byte;
begin
  CodecInput('empty', nil);
  CodecInput('test', TBytes.Create(Ord('t'), Ord('e'), Ord('s'), Ord('t')));
  CodecInput('random7', RandomBytes(7, 1));
  CodecInput('random8', RandomBytes(8, 2));
  CodecInput('random9', RandomBytes(9, 3));
  CodecInput('random16', RandomBytes(16, 4));
  CodecInput('random17', RandomBytes(17, 5));
  CodecInput('random4099', RandomBytes(4099, 6));
  CodecInput('zeros333', Filled(333, 0));
  CodecInput('ones1000', Filled(1000, $FF));
  SetLength(All, 256);
  for I := 0 to 255 do
    All[I] := I;
  CodecInput('all256', All);
  for I := Low(Ends) to High(Ends) do
  begin
    K := ' of ' + IntText(Ends[I]);
    Answer('base91 encode bound' + K, IntText(KVbasE91EncodeBound(Ends[I])));
    Answer('base91 decode bound' + K, IntText(KVbasE91DecodeBound(Ends[I])));
    Answer('zlib bound' + K, IntText(KVCompressBound(Ends[I])));
  end;
  for I := Low(Worst) to High(Worst) do
  begin
    K := ' of ' + IntText(Worst[I]);
    Answer('base91 encode max' + K, IntText(KV_BASE91_ENCODE_MAX(Worst[I])));
    Answer('base91 decode max' + K, IntText(KV_BASE91_DECODE_MAX(Worst[I])));
  end;
  for I := Low(BadNames) to High(BadNames) do
    Answer('base91 decode ' + BadNames[I],
           Show(@Out16[0], KVbasE91Decode(@Out16[0], SizeOf(Out16), PAnsiChar(BadTexts[I]), Length(BadTexts[I])), 1));
end;

procedure Exif(const Folder: UnicodeString);
const
  Samples: array[0..5] of string = ('no-exif.jpg', 'no-orientation-le.jpg', 'orientation-only-in-ifd1.jpg',
                                    'orientation3-be-thumbnail.jpg', 'orientation6-le.jpg', 'orientation8-be.jpg');
  Missing: UnicodeString = 'Z:\no\such\dir\photo.jpg';
var
  D, I: Integer;
  Read: TOrientation;
  Path: UnicodeString;
begin
  for D := 0 to 1 do
  begin
    if D = 0 then Read := @Kavrolin.KVJpegOrientationW else Read := @KavrolinReenter.KVJpegOrientationW;
    for I := Low(Samples) to High(Samples) do
    begin
      Path := Folder + '\' + UnicodeString(Samples[I]);
      Answer('exif ' + DllNames[D] + ' file ' + Samples[I], IntText(Read(PWideChar(Path))));
    end;
    Answer('exif ' + DllNames[D] + ' missing file', IntText(Read(PWideChar(Missing))));
  end;
end;

procedure Probes;
const
  Names: array[0..8] of AnsiString = ('Count', 'CompareMode', 'Item', 'Key', 'Keys', 'HashVal', 'count', '',
                                      'nosuch');
var
  D, I: Integer;
  Probe: TProbe;
  Clsid: TGUID;
  Dict: IDispatch;
begin
  CoInitialize(nil);
  for D := 0 to 1 do
  begin
    if D = 0 then Probe := @Kavrolin.KVTestPropertyAvailable else Probe := @KavrolinReenter.KVTestPropertyAvailable;
    Answer('probe ' + DllNames[D] + ' null object', IntText(Probe(nil, 'Count')));
    Dict := nil;
    if (CLSIDFromProgID('Scripting.Dictionary', Clsid) < 0) or
       (CoCreateInstance(Clsid, nil, CLSCTX_INPROC_SERVER, IID_IDispatch, Dict) < 0) then
    begin
      Answer('probe Scripting.Dictionary', 'cannot be made');
      Halt(1);
    end;
    for I := Low(Names) to High(Names) do
      Answer('probe ' + DllNames[D] + ' Scripting.Dictionary ''' + Names[I] + '''',
             IntText(Probe(Dict, PAnsiChar(Names[I]))));
    Dict := nil;
  end;
  CoUninitialize;
end;

procedure Utilities;
var
  D, I, J: Integer;
  StepUp, StepDown: TByteStep;
  Pad: TPad;
  Up, Down: array[0..3] of Byte;
  Wide: array[0..PadRoom - 1] of Word;
  Name, Value: string;
begin
  for D := 0 to 1 do
  begin
    if D = 0 then
    begin
      StepUp := @Kavrolin.KVIncrement32; StepDown := @Kavrolin.KVDecrement32; Pad := @Kavrolin.KVPadCharsToW;
    end
    else
    begin
      StepUp := @KavrolinReenter.KVIncrement32; StepDown := @KavrolinReenter.KVDecrement32;
      Pad := @KavrolinReenter.KVPadCharsToW;
    end;
    for I := Low(StepCases) to High(StepCases) do
    begin
      Up := StepCases[I].Before;
      Down := StepCases[I].Before;
      StepUp(Up[0]);
      StepDown(Down[0]);
      Name := 'bytes ' + DllNames[D] + ' ' + StepCases[I].Name;
      Value := Show(@Up[0], 4, 1) + ' ' + Show(@Down[0], 4, 1);
      for J := 0 to 3 do
        if (Up[J] <> StepCases[I].Incremented[J]) or (Down[J] <> StepCases[I].Decremented[J]) then
          Value := 'not the table''s bytes';
      Answer(Name, Value);
    end;
    for I := Low(PadCases) to High(PadCases) do
    begin
      for J := 0 to PadRoom - 1 do
        Wide[J] := PadUntouched;
      Pad(@Wide[0], @PadCases[I].Source[0], PadCases[I].Count);
      Value := Show(@Wide[0], PadRoom, 2);
      for J := 0 to PadRoom - 1 do
        if (J < LongInt(PadCases[I].Count)) and (Wide[J] <> PadCases[I].Widened[J]) or
           (J >= LongInt(PadCases[I].Count)) and (Wide[J] <> PadUntouched) then
          Value := 'not the table''s units';
      Answer('pad ' + DllNames[D] + ' ' + PadCases[I].Name, Value);
    end;
  end;
end;

begin
  CoInitialize(nil);
  RunExportCases_KavrolinMisc;
  RunExportCases_KavrolinReenter;
  CoUninitialize;
  Codec;
  Exif(UnicodeString(ParamStr(1)));
  Probes;
  Utilities;
  if CaseFailures > 0 then
    Halt(1);
end.
