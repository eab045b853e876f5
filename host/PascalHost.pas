{ PascalHost: a host written as the authoring program is, in Pascal with Delphi's calling
  conventions and Delphi's floating-point environment. It loads the plug-in by the path given,
  with its runtime folder beside it, makes every call the authoring program makes and checks
  what comes back: the actions' answers and the variables they write, the callbacks with
  nested evaluations, the stack pointer and the floating-point environment around every call,
  and who frees which block. One line for each failed check, a summary at the end; the exit
  code is 1 when anything failed.

    PascalHost PLUGIN COMPANION

  COMPANION is the test companion library (tests/companion/Companion.cpp) for action 3. }
program PascalHost;

{$mode delphi}{$H+}
{$apptype console}

uses
  Windows, SysUtils;

const
  // Delphi's own start-up environment: invalid operation, division by zero and overflow trap.
  HostCW = $1332;
  HostMXCSR = $1900;
  // The x87 control word's defined bits (bit 6 is reserved and reads as 1) and MXCSR's
  // exception flags, which record what happened and are not part of the environment.
  CWBits = $1F3F;
  MXCSRFlags = $3F;

type
  // The host's callbacks, exactly as the plug-in calls them.
  THostAddAction = procedure(Id: Integer; Name, Hint: PAnsiChar; const Kinds: array of Byte; Count: Byte); register;
  THostAddFile = procedure; register;
  THostGetVariable = procedure(Name: PAnsiChar; var Value: PAnsiChar); register;
  THostSetVariable = procedure(Name, Value: PAnsiChar); register;
  THostPlayScript = procedure(Script: PAnsiChar); register;
  THostInterfaceAccess = procedure; register;

  TCallback = (cbAddAction, cbGetVariable, cbSetVariable, cbPlayScript);

var
  // The plug-in's exports.
  nbInitPlugIn: procedure(Opaque: Pointer; var Title, Author, Hint: PAnsiChar); register;
  nbRegisterPlugIn: procedure(AddAction: THostAddAction; AddFile: THostAddFile; GetVariable: THostGetVariable;
    SetVariable: THostSetVariable); register;
  nbRegisterScriptProcessor: procedure(PlayScript: THostPlayScript); register;
  nbRegisterInterfaceAccess: procedure(InterfaceAccess: THostInterfaceAccess); register;
  nbExecAction: function(Id: Integer; Params: PPAnsiChar): Byte; register;
  nbMessage: procedure(Code: Integer; Unused: PtrInt); register;
  neobookSetVar: function(Name, Value: PAnsiChar): PAnsiChar; stdcall;
  neobookGetVar: function(Name: PAnsiChar): PAnsiChar; stdcall;
  neobookPlayAction: function(Script: PAnsiChar): PAnsiChar; stdcall;
  zorRubyExec: function(Unused, Number, A3, A4, A5, A6: PAnsiChar; U7, U8, U9, U10, U11, U12: PtrInt): Byte; stdcall;
  zorRubyCmdList: function(Unused, Form, Buffer: PAnsiChar): Byte; stdcall;

  Failures: Integer = 0;
  Names, Values: array of AnsiString;      // the host's variables, named with their brackets
  Registered: array of AnsiString;         // what HostAddAction was given, one line a call
  Handed: array of record Block: PAnsiChar; Text: AnsiString; end;  // HostGetVariable's blocks
  CallbackDepth: Integer = 0;
  Calls, FloatWrong: array[TCallback] of Integer;
  FloatSeen: array[TCallback] of string;
  Misused: string = '';                   // calls the plug-in must never make
  Calling: string = '';                   // the export called last

const
  CallbackNames: array[TCallback] of string = ('HostAddAction', 'HostGetVariable', 'HostSetVariable', 'HostPlayScript');

procedure Fail(const What: string);
begin
  WriteLn('PascalHost: FAILED ', What);
  Inc(Failures);
end;

procedure Check(Ok: Boolean; const What: string);
begin
  if not Ok then Fail(What);
end;

function Shown(const Text: AnsiString): string;
begin
  Result := '"' + StringReplace(StringReplace(Text, #13, '\r', [rfReplaceAll]), #10, '\n', [rfReplaceAll]) + '"';
end;

procedure CheckText(const What: string; const Got, Expected: AnsiString);
begin
  if Got <> Expected then Fail(Format('%s: %s, expected %s', [What, Shown(Got), Shown(Expected)]));
end;

// The checks of the callbacks over the whole run, the summary, and the exit.
procedure Finish;
var
  Callback: TCallback;
begin
  for Callback := Low(TCallback) to High(TCallback) do
    if Calls[Callback] = 0 then Fail(CallbackNames[Callback] + ' was never called')
    else if FloatWrong[Callback] > 0 then
      Fail(Format('inside %s the floating-point environment was not the host''s in %d of %d calls (last %s)',
        [CallbackNames[Callback], FloatWrong[Callback], Calls[Callback], FloatSeen[Callback]]));
  Check(Misused = '', 'the plug-in called' + Misused);
  if Failures = 0 then WriteLn('PascalHost: every check passed')
  else WriteLn(Format('PascalHost: %d check(s) failed', [Failures]));
  if Failures > 0 then Halt(1) else Halt(0);
end;

{ The floating-point environment and the stack pointer. }

function FloatEnvironment: string;
begin
  Result := Format('x87 CW $%.4x, MXCSR $%.4x', [Get8087CW and CWBits, GetMXCSR and not MXCSRFlags]);
end;

function HostsFloatEnvironment: Boolean;
begin
  Result := ((Get8087CW and CWBits) = HostCW) and ((GetMXCSR and not MXCSRFlags) = HostMXCSR);
end;

procedure LoadHostsFloatEnvironment;
begin
  Set8087CW(HostCW);  // clears pending x87 exceptions first
  SetMXCSR(HostMXCSR);
end;

// The caller's stack pointer at the call.
function StackPointer: Pointer; assembler; nostackframe;
asm
  lea eax, [esp + 4]
end;

// How far the caller's stack pointer has moved from Before; it is set back there.
function StackMoved(Before: Pointer): PtrInt; assembler; nostackframe;
asm
  pop ecx
  mov edx, esp
  mov esp, eax
  sub edx, eax
  mov eax, edx
  jmp ecx
end;

// Whether the block is still allocated with its text: a block the plug-in was to free.
function Held(Block: PAnsiChar; const Text: AnsiString): Boolean;
begin
  Result := HeapValidate(GetProcessHeap, 0, Block) and (StrComp(Block, PAnsiChar(Text)) = 0);
end;

// After every call of an export, with how far it moved the stack pointer: the stack as it was,
// the host's floating-point environment back; after the outermost one, every block the host
// handed over meanwhile freed. A call that moved the stack pointer may have overwritten the
// caller's frame, so the run ends there.
procedure AfterCall(const What: string; Moved: PtrInt);
var
  I: Integer;
begin
  if Moved <> 0 then
  begin
    Fail(Format('%s moved the stack pointer by %d bytes; no further calls made', [What, Moved]));
    Finish;
  end;
  if not HostsFloatEnvironment then
    Fail(Format('%s left the floating-point environment at %s; the host''s is x87 CW $%.4x, MXCSR $%.4x',
      [What, FloatEnvironment, HostCW, HostMXCSR]));
  LoadHostsFloatEnvironment;
  if CallbackDepth > 0 then Exit;
  for I := 0 to High(Handed) do
    if Held(Handed[I].Block, Handed[I].Text) then
      Fail(Format('%s: the block HostGetVariable handed over with %s was not freed', [What, Shown(Handed[I].Text)]));
  Handed := nil;
end;

{ The host's variables and callbacks. }

function VariableIndex(const Name: AnsiString): Integer;
begin
  for Result := 0 to High(Names) do
    if Names[Result] = Name then Exit;
  Result := -1;
end;

function GetVar(const Name: AnsiString): AnsiString;
var
  I: Integer;
begin
  I := VariableIndex(Name);
  if I < 0 then Result := '' else Result := Values[I];
end;

procedure SetVar(const Name, Value: AnsiString);
var
  I: Integer;
begin
  I := VariableIndex(Name);
  if I < 0 then
  begin
    I := Length(Names);
    SetLength(Names, I + 1);
    SetLength(Values, I + 1);
    Names[I] := Name;
  end;
  Values[I] := Value;
end;

function Exec(Id: Integer; const Params: array of AnsiString): Byte; forward;

// Every callback starts here: inside it the host's environment must be the one it set.
procedure Entered(Callback: TCallback);
begin
  Inc(Calls[Callback]);
  Inc(CallbackDepth);
  if not HostsFloatEnvironment then
  begin
    Inc(FloatWrong[Callback]);
    FloatSeen[Callback] := FloatEnvironment;
  end;
end;

procedure HostAddAction(Id: Integer; Name, Hint: PAnsiChar; const Kinds: array of Byte; Count: Byte); register;
var
  Line: AnsiString;
  I: Integer;
begin
  Entered(cbAddAction);
  Line := Format('%d %s "%s" kinds', [Id, AnsiString(Name), AnsiString(Hint)]);
  for I := 0 to High(Kinds) do Line := Line + ' ' + IntToStr(Kinds[I]);
  SetLength(Registered, Length(Registered) + 1);
  Registered[High(Registered)] := Line + ' count ' + IntToStr(Count);
  Dec(CallbackDepth);
end;

procedure HostAddFile; register;
begin
  Misused := Misused + ' HostAddFile';
end;

procedure HostInterfaceAccess; register;
begin
  Misused := Misused + ' HostInterfaceAccess';
end;

// Hands the variable's text over in a block of the global heap, which the plug-in frees.
procedure HostGetVariable(Name: PAnsiChar; var Value: PAnsiChar); register;
var
  Text: AnsiString;
  I: Integer;
begin
  Entered(cbGetVariable);
  if Value <> nil then Misused := Misused + ' HostGetVariable with a value not set to nil';
  Text := GetVar(Name);
  Value := PAnsiChar(GlobalAlloc(GMEM_FIXED, Length(Text) + 1));
  StrPCopy(Value, Text);
  // A block at the address of an earlier one means that one was freed.
  for I := High(Handed) downto 0 do
    if Handed[I].Block = Value then Delete(Handed, I, 1);
  SetLength(Handed, Length(Handed) + 1);
  Handed[High(Handed)].Block := Value;
  Handed[High(Handed)].Text := Text;
  Dec(CallbackDepth);
end;

procedure HostSetVariable(Name, Value: PAnsiChar); register;
begin
  Entered(cbSetVariable);
  SetVar(Name, Value);
  Dec(CallbackDepth);
end;

// The host's scripts here are Ruby code, run as an evaluation of their own: a nested one.
procedure HostPlayScript(Script: PAnsiChar); register;
begin
  Entered(cbPlayScript);
  SetVar('[playAnswer]', IntToStr(Exec(2, [Script, 'playConsole', 'playResult'])));
  Dec(CallbackDepth);
end;

{ Calls of the exports, each with the stack pointer read just before it and checked just after. }

function Exec(Id: Integer; const Params: array of AnsiString): Byte;
var
  P: array[0..3] of PAnsiChar;
  I: Integer;
  What: string;
  Sp: Pointer;
begin
  FillChar(P, SizeOf(P), 0);
  for I := 0 to High(Params) do P[I] := PAnsiChar(Params[I]);
  What := Format('nbExecAction(%d, %s)', [Id, Shown(Params[0])]);
  Calling := What;
  Sp := StackPointer;
  Result := nbExecAction(Id, @P[0]);
  AfterCall(What, StackMoved(Sp));
end;

// A block the plug-in handed out: its text, the block freed by the host.
function Taken(const What: string; Block: PAnsiChar): AnsiString;
begin
  Result := Block;
  if Block = nil then Fail(What + ' answered no block')
  else Check(GlobalFree(HGLOBAL(Block)) = 0, What + ': GlobalFree of its block failed');
end;

function CompanionExport(const What: string; const Name, Value: AnsiString): AnsiString;
var
  Sp: Pointer;
  Block: PAnsiChar;
begin
  Calling := What;
  Sp := StackPointer;
  if What = 'neobookSetVar' then Block := neobookSetVar(PAnsiChar(Name), PAnsiChar(Value))
  else if What = 'neobookGetVar' then Block := neobookGetVar(PAnsiChar(Name))
  else Block := neobookPlayAction(PAnsiChar(Name));
  AfterCall(What, StackMoved(Sp));
  Result := Taken(What, Block);
end;

// The command list, in a buffer of ZORRUBY_CMDLIST_BUFFER (100) bytes with a guard behind it.
function CommandList(const Form: AnsiString): AnsiString;
var
  Buffer: array[0..127] of AnsiChar;
  What: string;
  Sp: Pointer;
  Answer: Byte;
  I: Integer;
begin
  FillChar(Buffer, SizeOf(Buffer), '#');
  What := Format('zorRubyCmdList(%s)', [Shown(Form)]);
  Calling := What;
  Sp := StackPointer;
  Answer := zorRubyCmdList(nil, PAnsiChar(Form), @Buffer[0]);
  AfterCall(What, StackMoved(Sp));
  Check(Answer = 1, What + ' answered 0');
  for I := 100 to High(Buffer) do
    if Buffer[I] <> '#' then
    begin
      Fail(What + ' wrote beyond its 100 bytes');
      Break;
    end;
  Buffer[99] := #0;
  Result := PAnsiChar(@Buffer[0]);
end;

// A generic command with one text; its variables are [ec] and [er].
function Command(const Number, Code: AnsiString): Byte;
var
  What: string;
  Sp: Pointer;
begin
  What := Format('zorRubyExec(%s)', [Shown(Number)]);
  Calling := What;
  Sp := StackPointer;
  Result := zorRubyExec(nil, PAnsiChar(Number), PAnsiChar(Code), 'ec', 'er', nil, 7, 8, 9, 10, 11, 12);
  AfterCall(What, StackMoved(Sp));
end;

{ The checks. }

type
  TEvaluation = record Code: AnsiString; Answer: Byte; Result, Console: AnsiString; end;

const
  ExportNames: array[1..11] of AnsiString = ('neobookSetVar', 'neobookGetVar', 'neobookPlayAction', 'zorRubyExec',
    'zorRubyCmdList', 'nbMessage', 'nbRegisterInterfaceAccess', 'nbRegisterScriptProcessor', 'nbRegisterPlugIn',
    'nbInitPlugIn', 'nbExecAction');
  Entries: array[1..11] of PPointer = (@@neobookSetVar, @@neobookGetVar, @@neobookPlayAction, @@zorRubyExec,
    @@zorRubyCmdList, @@nbMessage, @@nbRegisterInterfaceAccess, @@nbRegisterScriptProcessor, @@nbRegisterPlugIn,
    @@nbInitPlugIn, @@nbExecAction);
  Catalogue: array[0..4] of AnsiString = (
    '0 Ruby-Calling "" kinds 0 count 0',
    '1 zorRubyConnect "Connect to the ruby-interpreter-DLL." kinds 6 count 1',
    '2 zorRubyEval "Call a ruby-function and get a console-output and a return-string." kinds 1 6 6 count 3',
    '0 Sketchup-Calling "" kinds 0 count 0',
    '3 zorRubySketchupCall "Call a function in the ModelGate-DLL and return a string value." kinds 1 1 1 6 count 4');
  // In this order; [x] holds "from host" before the first.
  Evaluations: array[0..6] of TEvaluation = (
    (Code: 'puts "hi"; 6 * 7'; Answer: 1; Result: '42'; Console: 'hi'#13#10),
    // The console ends with Ruby's report of the error, right after what the code printed.
    (Code: 'print 1.5; raise "no"'; Answer: 0; Result: 'no';
      Console: '1.5eval:1:in `<main>'': no (RuntimeError)'#13#10),
    (Code: 'ZorRuby["x"]'; Answer: 1; Result: 'from host'; Console: ''),
    (Code: 'ZorRuby["x"] = 6 * 7'; Answer: 1; Result: '42'; Console: ''),
    (Code: 'ZorRuby["[x]"] + ZorRuby["x"]'; Answer: 1; Result: '4242'; Console: ''),
    (Code: 'puts "before"; ZorRuby.play("puts :inner; 6 * 7"); puts "after"; ' +
      '[ZorRuby["playAnswer"], ZorRuby["playResult"], ZorRuby["playConsole"]].join(" ")';
      Answer: 1; Result: '1 42 inner'#13#10; Console: 'before'#13#10'after'#13#10),
    (Code: 'ZorRuby.play("raise %q(inner)"); ZorRuby["playAnswer"] + ZorRuby["playResult"]';
      Answer: 1; Result: '0inner'; Console: ''));
  // Under the host's environment these trap unless the plug-in runs Ruby in an environment of
  // its own.
  FloatCases: array[0..3] of TEvaluation = (
    (Code: '1e308 * 10'; Answer: 1; Result: 'INF'; Console: ''),
    (Code: '1e308 + 1e308'; Answer: 1; Result: 'INF'; Console: ''),
    (Code: '10.0 ** 400'; Answer: 1; Result: 'INF'; Console: ''),
    (Code: 'Float::INFINITY - Float::INFINITY'; Answer: 1; Result: 'NAN'; Console: ''));

var
  Lib: HMODULE;

procedure CheckEvaluation(const E: TEvaluation);
var
  Answer: Byte;
begin
  Answer := Exec(2, [E.Code, 'console', 'result']);
  Check(Answer = E.Answer, Format('%s answered %d', [Shown(E.Code), Answer]));
  CheckText(Shown(E.Code) + ' [result]', GetVar('[result]'), E.Result);
  CheckText(Shown(E.Code) + ' [console]', GetVar('[console]'), E.Console);
  if E.Answer = 0 then CheckText(Shown(E.Code) + ' [LastError]', GetVar('[LastError]'), E.Result);
end;

// Loads the plug-in and finds every export by its name and by its ordinal.
function Load(const Path: AnsiString): Boolean;
var
  I: Integer;
  Entry: Pointer;
begin
  Lib := LoadLibraryA(PAnsiChar(Path));
  if Lib = 0 then
  begin
    Fail(Format('LoadLibrary(%s): error %d', [Path, GetLastError]));
    Exit(False);
  end;
  Check(HostsFloatEnvironment, 'loading the plug-in changed the floating-point environment to ' + FloatEnvironment);
  LoadHostsFloatEnvironment;
  Result := True;
  for I := Low(ExportNames) to High(ExportNames) do
  begin
    Entry := GetProcAddress(Lib, PAnsiChar(ExportNames[I]));
    Entries[I]^ := Entry;
    if Entry = nil then Result := False;
    Check(Entry <> nil, 'no export ' + ExportNames[I]);
    Check(Entry = GetProcAddress(Lib, PAnsiChar(PtrUInt(I))), Format('ordinal %d is not %s', [I, ExportNames[I]]));
  end;
end;

// nbInitPlugIn twice: the second call frees the first one's blocks before storing new ones.
procedure CheckInit;
var
  Title, Author, Hint, FirstTitle, FirstAuthor, FirstHint: PAnsiChar;
  Sp: Pointer;
begin
  Title := nil; Author := nil; Hint := nil;
  Calling := 'nbInitPlugIn';
  Sp := StackPointer;
  nbInitPlugIn(@Lib, Title, Author, Hint);
  AfterCall('nbInitPlugIn', StackMoved(Sp));
  CheckText('title', Title, 'zorRuby 1.03');
  CheckText('author', Author, 'T.R.Velmont');
  Check(Pos('Plugin for interfacing ', AnsiString(Hint)) = 1, 'hint: ' + Shown(Hint));
  FirstTitle := Title; FirstAuthor := Author; FirstHint := Hint;
  Sp := StackPointer;
  nbInitPlugIn(@Lib, Title, Author, Hint);
  AfterCall('nbInitPlugIn again', StackMoved(Sp));
  // A new block at the old one's address is the old one freed and allocated again.
  Check((Title = FirstTitle) or not Held(FirstTitle, 'zorRuby 1.03'), 'nbInitPlugIn did not free the title it replaced');
  Check((Author = FirstAuthor) or not Held(FirstAuthor, 'T.R.Velmont'), 'nbInitPlugIn did not free the author it replaced');
  Check((Hint = FirstHint) or not Held(FirstHint, Hint), 'nbInitPlugIn did not free the hint it replaced');
  CheckText('title, again', Taken('title', Title), 'zorRuby 1.03');
  CheckText('author, again', Taken('author', Author), 'T.R.Velmont');
  Taken('hint', Hint);
end;

procedure CheckRegistration;
var
  I: Integer;
  Sp: Pointer;
begin
  Calling := 'nbRegisterPlugIn';
  Sp := StackPointer;
  nbRegisterPlugIn(HostAddAction, HostAddFile, HostGetVariable, HostSetVariable);
  AfterCall('nbRegisterPlugIn', StackMoved(Sp));
  Check(Length(Registered) = Length(Catalogue), Format('HostAddAction was called %d times', [Length(Registered)]));
  for I := 0 to High(Catalogue) do
    if I <= High(Registered) then CheckText(Format('HostAddAction call %d', [I + 1]), Registered[I], Catalogue[I]);
  Calling := 'nbRegisterScriptProcessor';
  Sp := StackPointer;
  nbRegisterScriptProcessor(HostPlayScript);
  AfterCall('nbRegisterScriptProcessor', StackMoved(Sp));
  Calling := 'nbRegisterInterfaceAccess';
  Sp := StackPointer;
  nbRegisterInterfaceAccess(HostInterfaceAccess);
  AfterCall('nbRegisterInterfaceAccess', StackMoved(Sp));
  CheckText('zorRubyCmdList', CommandList(''),
    'zorRubyConnect|1|1'#13#10'zorRubyEval|2|3'#13#10'zorRubySketchupCall|3|4'#13#10);
  CheckText('zorRubyCmdList(lisp)', CommandList('lisp'), '(list (list "zorRubyConnect"  "1" 1)' +
    '(list "zorRubyEval"  "2" 3)(list "zorRubySketchupCall"  "3" 4))');
end;

procedure CheckActions(const CompanionPath: AnsiString);
var
  I: Integer;
  Path: array[0..MAX_PATH] of AnsiChar;
  Sp: Pointer;
begin
  // Connecting: before it an evaluation fails; a second connect fails.
  Check(Exec(2, ['1', 'console', 'result']) = 0, 'an evaluation before connecting answered 1');
  CheckText('[LastError] before connecting', GetVar('[LastError]'), 'Ruby interpreter is not connected!');
  Check(Exec(1, ['status']) = 1, 'connecting answered 0: ' + GetVar('[LastError]'));
  CheckText('[status]', GetVar('[status]'), 'Ruby interpreter connected!');
  Check(Exec(1, ['status']) = 0, 'a second connect answered 1');
  CheckText('[status] of a second connect', GetVar('[status]'), 'Ruby interpreter was connected before!');

  SetVar('[x]', 'from host');
  for I := 0 to High(Evaluations) do CheckEvaluation(Evaluations[I]);
  CheckText('[x] after Ruby wrote it', GetVar('[x]'), '42');

  Calling := 'nbMessage(1)';
  Sp := StackPointer;
  nbMessage(1, 0);
  AfterCall('nbMessage(1)', StackMoved(Sp));
  GetModuleFileNameA(Lib, Path, SizeOf(Path));
  Check(SameText(GetVar('[*/*zorRubyDllName]'), Path), Format('nbMessage(1) wrote the path %s, the plug-in is %s',
    [Shown(GetVar('[*/*zorRubyDllName]')), Shown(Path)]));

  // The companion exports, called by the host itself.
  CheckText('neobookSetVar', CompanionExport('neobookSetVar', '[cv]', 'companion value'), 'Done');
  CheckText('[cv]', GetVar('[cv]'), 'companion value');
  CheckText('neobookGetVar', CompanionExport('neobookGetVar', '[cv]', ''), 'companion value');
  CheckText('neobookPlayAction', CompanionExport('neobookPlayAction', 'ZorRuby["played"] = 5', ''), 'Done');
  CheckText('[played]', GetVar('[played]'), '5');

  // The generic commands: the number in decimal or hexadecimal, or no number.
  Check(Command('2', '6 * 7') = 1, 'zorRubyExec(2) answered 0');
  CheckText('zorRubyExec(2) [er]', GetVar('[er]'), '42');
  Check(Command('$2', '1 + 2') = 1, 'zorRubyExec($2) answered 0');
  CheckText('zorRubyExec($2) [er]', GetVar('[er]'), '3');
  Check(Command('abc', '1') = 0, 'zorRubyExec(abc) answered 1');
  Check(Pos('''abc'' ', GetVar('[LastError]')) = 1, 'zorRubyExec(abc) [LastError]: ' + Shown(GetVar('[LastError]')));

  // Action 3: a companion's function, and one that calls back into the host through the
  // plug-in's companion exports, the script it has played evaluated inside the library call.
  Check(Exec(3, [CompanionPath, 'Echo', 'hi', 'echoed']) = 1, 'Echo answered 0: ' + GetVar('[LastError]'));
  CheckText('[echoed]', GetVar('[echoed]'), 'a:hi');
  SetVar('[nested]', 'not yet');
  Check(Exec(3, [CompanionPath, 'CallBack', 'ZorRuby["nested"] = ZorRuby["fromCompanion"] + "!"', 'called']) = 1,
    'CallBack answered 0: ' + GetVar('[LastError]'));
  CheckText('[fromCompanion]', GetVar('[fromCompanion]'), 'set by a');
  CheckText('[called]', GetVar('[called]'), 'Done,Done,set by a!');
  Check(Exec(3, [CompanionPath, 'Missing', '', 'called']) = 0, 'a missing function answered 1');

  for I := 0 to High(FloatCases) do CheckEvaluation(FloatCases[I]);
end;

var
  Probe: PAnsiChar;

begin
  LoadHostsFloatEnvironment;
  if ParamCount <> 2 then
  begin
    WriteLn('usage: PascalHost PLUGIN COMPANION');
    Halt(2);
  end;

  // The check of freed blocks must tell a freed block from a held one here.
  Probe := PAnsiChar(GlobalAlloc(GMEM_FIXED, 8));
  StrCopy(Probe, 'probe');
  Check(Held(Probe, 'probe'), 'a block just allocated does not show as held');
  GlobalFree(HGLOBAL(Probe));
  Check(not Held(Probe, 'probe'), 'a freed block still shows as held');

  if Load(ParamStr(1)) then
    try
      CheckInit;
      CheckRegistration;
      CheckActions(ParamStr(2));
    except
      // A trap in the plug-in reaches the host as an exception. The interpreter is left where
      // it was stopped, so the checks end here.
      on E: Exception do
      begin
        LoadHostsFloatEnvironment;
        Fail(Format('%s: %s reached the host: %s; no further calls made', [Calling, E.ClassName, E.Message]));
      end;
    end;

  Finish;
end.
