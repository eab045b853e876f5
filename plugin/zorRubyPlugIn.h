/* zorRuby plug-in: the functions it exports and the host callbacks it expects. This header is
   all a host needs; it includes nothing but <stdint.h>.

   A host loads the plug-in (zorRuby.nbr), then calls, in this order:
     nbInitPlugIn            to receive the title, author and hint texts;
     nbRegisterPlugIn        to hand over its callbacks; the plug-in registers its groups and
                             actions through HostAddAction;
     nbRegisterScriptProcessor, nbRegisterInterfaceAccess
                             to hand over two more callbacks;
     nbExecAction            to run an action (1 connect, 2 evaluate, 3 library call);
     nbMessage               to notify the plug-in.
   Until nbRegisterPlugIn has handed over HostSetVariable, every action, through nbExecAction
   or zorRubyExec, answers 0 and writes nothing.

   The actions, by their IDs (ZORRUBY_ACTION_CONNECT, ZORRUBY_ACTION_EVAL and
   ZORRUBY_ACTION_SKETCHUP_CALL). Variable parameters are bare names ("out"); the plug-in writes
   "[out]". Every failure is reported in "[LastError]" (ZORRUBY_LAST_ERROR_VARIABLE), which
   nothing else writes and nothing clears.
     1 zorRubyConnect(status variable)
         Starts the interpreter, once per process, and checks that it calculates and prints.
         Success: "[status]" = "Ruby interpreter connected!", answers 1. A second connect:
         "[LastError]" and "[status]" = "Ruby interpreter was connected before!", answers 0.
         A start that fails: its message in "[LastError]", answers 0, and evaluations answer 0
         with "Ruby interpreter is not connected!"; the next connect goes on where the start
         failed, unless the interpreter cannot be started in this process at all, when every
         connect answers the same message. A self-test that fails: its message in
         "[LastError]", answers 0; evaluations then answer 0 with "Ruby interpreter is not
         usable: its self-test failed!".
     2 zorRubyEval(source text, console variable, result variable)
         Evaluates the source, as text in the host's encoding (a magic comment in the source
         decides otherwise). Success: "[result]" = the text of the value (below), then
         "[console]" = everything the code wrote to standard output and standard error, in the
         order written, answers 1. exit, exit 0, exit true and a top-level return end the code
         successfully, with an empty result. Failure (an error raised, any other exit status,
         abort): the message in "[LastError]" and in "[result]", "[console]" = what the code
         wrote until then,
         followed, for an error, by what the ruby command prints on standard error for it (the
         message with its class and the backtrace of the evaluated code, named "eval"; a stop
         by the time limit shows where the code was; [Console] ErrorReport below), answers 0.
         A value the host cannot hold: the message in "[LastError]", "[console]" = what the
         code wrote, "[result]" unchanged, answers 0. Before a connect: "[LastError]"
         = "Ruby interpreter is not connected!", answers 0. The code cannot end, replace or
         crash the host process: exit! ends only the evaluation; exec, Process.daemon, and
         fork, Process._fork, IO.popen("-") and open("|-") without a block raise
         NotImplementedError, and so does Process.kill of a signal that would end or stop the
         host; a signal the code sends the host process is a SignalException of the evaluation,
         as under the ruby command; recursion too deep for the stack is a SystemStackError; a
         throw or return for a frame beyond the host's fails only the evaluation it leaves.
         Signals the code traps, and TracePoints it enables, end with the evaluation. Files the
         code leaves open have their buffered writes flushed when each evaluation ends; at_exit
         blocks never run. The evaluations of a connection are one
         session: they run in one binding of the top-level object, so a local variable one of
         them assigns is there in the next (in an evaluation nested inside another too), as
         methods, constants and globals are, until ZorRuby.reset_locals. Line numbers in
         errors are those of the evaluated source.
     3 zorRubySketchupCall(library path, function name, argument text, result variable)
         Loads the library by its path (once; later calls reuse it), makes its folder the
         current directory for the call (restored afterwards) and calls the function
         (CompanionFunction below). Success: "[result]" = its answer (null reads as ""),
         answers 1. A library that does not load, a missing function: the message in
         "[LastError]", answers 0.
   nbMessage with code 1 forgets the loaded companion libraries (without unloading them) and
   writes the plug-in's own full path to the variable ZORRUBY_PATH_VARIABLE; other codes are
   ignored.

   The text forms. Console text: CR LF, LF and CR each end a line, every line (the last one
   too) ends with CR LF, and nothing after a zero byte is kept. Result text: nil is the empty
   text; an Integer (32-bit signed) in decimal; a Float with at most 15 significant digits,
   trailing zeros dropped, the user locale's decimal separator (read once, when the plug-in is
   loaded), and the exponent form "1,5E-5" / "1E20" beyond 15 integer digits or below 0.0001,
   "NAN", "INF", "-INF"; true and false as "True" and "False"; a String as its bytes. Arrays
   and objects that wrap native data (Time, Proc, Method, ...) cannot be held and fail with the
   class library's message; other objects (Symbols, hashes, ...) give the empty text.

   Encodings. Results, console text and messages are converted into the host's encoding: a
   character it cannot hold becomes "?", binary texts pass as they are. A program reads its
   standard input, its environment and file names as texts in the host's encoding.

   The environment. The host process's environment does not configure the interpreter:
   RUBYOPT and RUBYLIB are ignored, and so are GEM_HOME, GEM_PATH and GEM_SPEC_CACHE. RubyGems
   finds the runtime's own gems and those of the gem folder ([Evaluation] GemFolder below);
   gems with a native extension install only where a C compiler, make, Ruby's C headers and
   the ruby command are there to build it, and are refused with what is missing otherwise.

   Texts are zero-terminated 8-bit texts in the system's code page (UTF-8 on POSIX systems,
   the ANSI code page on Windows); a null text pointer reads as the empty text. A HostString
   is a block holding a text and its zero byte, from the C heap (malloc) on POSIX systems and
   from the global heap (GlobalAlloc, GMEM_FIXED) on Windows; whoever receives one owns it and
   releases it with free(), or on Windows with GlobalFree(). A text the plug-in passes to a
   host callback is valid only during that call: the host copies what it keeps. The exception
   is HostAddAction: its name and hint are the catalogue's texts, which the plug-in keeps
   unchanged until the next nbRegisterPlugIn (and the kinds arrays for as long as it is
   loaded), so a host may keep those pointers until it registers the plug-in again.

   Floating point. Every function the plug-in exports runs with every floating-point exception
   masked (the x87 control word 037F hexadecimal and MXCSR 1F80, as a C program starts), so
   that Ruby's 1e308 * 10 is Infinity ("INF") and Infinity - Infinity NaN ("NAN") whatever the
   host has unmasked (a Delphi program traps overflow, division by zero and invalid
   operations). It gives the caller its own environment back on return, the x87's exception
   flags cleared before its control word so that nothing is left pending, and every host
   callback runs with the host's environment.

   Ruby code reaches the host through the module ZorRuby, in every evaluation:
     ZorRuby[name]          the variable's text (HostGetVariable; the host's block is
                            released), in the host's encoding;
     ZorRuby[name] = value  sets it (HostSetVariable) to the text a result of that value would
                            get; a value the host cannot hold raises that result's error;
     ZorRuby.play(script)   runs host script text (HostPlayScript) and answers nil;
     ZorRuby.time_limit     the evaluation time limit in seconds (nil for none), and
                            ZorRuby.time_limit = seconds (nil for none) for the evaluations
                            after this one.
     ZorRuby.reset_locals   the evaluations after this one start with no local variables
                            (methods, constants and globals stay);
     ZorRuby.gem(*args)     runs RubyGems' command line as the gem command takes it
                            ("install", "x.gem"), installing into the gem folder ([Evaluation]
                            GemFolder below); answers whether it succeeded.
   A name is given with or without its brackets ("x" and "[x]" are the same variable); a name
   or script that is not a String raises TypeError; without the callback it needs, a call
   raises "The host has not handed over HostGetVariable" (HostSetVariable, HostPlayScript).
   The host is called on its own thread only: from another Ruby thread these raise
   ThreadError, ZorRuby.play from a Fiber raises FiberError.

   Threads and lifetime. The host calls the plug-in on one thread, one call at a time; the
   interpreter runs on the thread that connected it, and only there. Calls may nest on that
   thread: while action 3 runs, its companion may call neobookGetVar, neobookSetVar and
   neobookPlayAction, and a script the host plays (for a companion or for ZorRuby.play) may
   run actions again. A nested evaluation delivers its own console and result; the outer
   one's console keeps what it printed before and after, and nothing of the inner one's. The
   interpreter cannot be stopped or started twice in a process: once loaded, the plug-in is
   never unloaded.

   The settings file, read at nbInitPlugIn, nbRegisterPlugIn and the first connect: the
   plug-in's path with the extension ".ini" (zorRuby.ini beside zorRuby.nbr), read only. Keys,
   each optional:
     [PlugInHeader]        PlugInHint
     [GroupDescription]    1 (default "Ruby-Calling"), 2 (default "Sketchup-Calling")
     [CommandDescription]  zorRubyConnect, zorRubyEval, zorRubySketchupCall
     [Console]             CaptureStandardStreams: while an evaluation runs, the process's
                           standard output and error (descriptors 1 and 2; on Windows the
                           standard handles that started programs inherit) lead to the
                           console, so what started programs and native code write there lands
                           in it. Default 1; 0, no, false or off leave them to the host.
                           ErrorReport: the console of an evaluation that fails with an error
                           ends with Ruby's report of it, as the ruby command prints it on
                           standard error (message, class, and the backtrace of the evaluated
                           code, named "eval"). Default 1; 0, no, false or off: the console holds
                           only what the program printed.
     [Evaluation]          TimeLimit: seconds (fractions allowed, with a point or a comma)
                           after which an evaluation still running is stopped. Default: none.
                           GemFolder: the folder where RubyGems installs gems and looks for
                           them after the runtime's own, relative to the plug-in's folder
                           unless whole (default "zorRuby-gems": a folder beside the plug-in,
                           used once it exists).
   A stopped evaluation answers false; [LastError] and its result variable get "The
   evaluation was stopped: it ran longer than its time limit of N seconds", its console
   variable what it printed until then. The stop is the exception ZorRuby::TimeLimitExceeded
   (an Exception, not a StandardError) raised where the code is; code that rescues it and goes
   on is stopped again 0.1 seconds later in a way no rescue clause sees. Ensure clauses run;
   the threads the evaluation started are killed. An error's own methods (to_s, message,
   full_message), read for its report and its text, run within the limit too. A trap handler
   that never returns, an ensure clause that starts the endless work again, or a thread that
   defers its end for ever (Thread.handle_interrupt) cannot be stopped. Loops, sleep, waits on
   a Mutex, Queue or Thread#join, reads of standard input and regular expressions are stopped within about a
   millisecond; a native function that does not return to the interpreter (one long
   multiplication or to_s of a huge number, a C extension's call) only when it returns. An
   evaluation run inside another runs within the outer one's limit. The stop's signal (SIGXCPU;
   on Windows SIGTERM) is reserved: trapping it raises ArgumentError. The host's signal
   dispositions are never changed for it.
   In the hint and the descriptions a "|" stands for a line break (CR LF). Outside evaluations,
   and while the host plays script for ZorRuby.play, the standard streams are the host's.

   On 32-bit x86 the host's functions use its register-based convention and the companion
   exports and the generic commands the standard one (ZORRUBY_HOSTCALL, ZORRUBY_STDCALL). The
   Windows library exports its functions by these names, undecorated, with the ordinals
   1 neobookSetVar, 2 neobookGetVar, 3 neobookPlayAction, 4 zorRubyExec, 5 zorRubyCmdList,
   6 nbMessage, 7 nbRegisterInterfaceAccess, 8 nbRegisterScriptProcessor, 9 nbRegisterPlugIn,
   10 nbInitPlugIn, 11 nbExecAction.

   The generic command interface, for callers outside the host's protocol:
     zorRubyCmdList  writes the command list into the caller's buffer, as plain lines
                     ("name|number|parameter count" each ending with CR LF) or, when the form
                     is "LISP" (any letter case), as a LISP list. The buffer must hold
                     ZORRUBY_CMDLIST_BUFFER bytes: the plug-in writes no more, and answers 0
                     for a list it had to cut.
     zorRubyExec     runs command 1, 2 or 3, given by number as text (decimal with an optional
                     sign, or hexadecimal after "$", "x" or "0x"), with up to four texts; a
                     number that is no integer answers 0 with
                     "'<text>' ist kein gültiger Integerwert" in "[LastError]". */
#ifndef ZORRUBY_PLUGIN_H
#define ZORRUBY_PLUGIN_H

#include <stdint.h>

/* Calling conventions. */
#if defined(__i386__)
/* The host's register-based convention: the first three values in EAX, EDX and ECX, further
   values on the stack, removed by the called function. The host pushes stack values first to
   last while GCC pushes them last to first, so a function with more than one stack value
   declares those in reverse order. */
#define ZORRUBY_HOSTCALL __attribute__((regparm(3), stdcall))
/* The standard convention of the companion exports, the generic command interface and the
   companion function: all values on the stack, removed by the called function. */
#define ZORRUBY_STDCALL __attribute__((stdcall))
#else
/* Elsewhere both are the platform's C convention. */
#define ZORRUBY_HOSTCALL
#define ZORRUBY_STDCALL
#endif

/* Marks the plug-in's exports; everything else in the library is hidden. A Windows build
   names its exports, with their ordinals, in a module-definition file instead. */
#if defined(_WIN32)
#define ZORRUBY_EXPORT
#elif defined(__GNUC__)
#define ZORRUBY_EXPORT __attribute__((visibility("default")))
#else
#define ZORRUBY_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZORRUBY_CMDLIST_BUFFER 100

/* The actions' IDs, in nbExecAction and HostAddAction and as zorRubyExec's numbers. */
#define ZORRUBY_ACTION_CONNECT 1
#define ZORRUBY_ACTION_EVAL 2
#define ZORRUBY_ACTION_SKETCHUP_CALL 3

/* The variable every failure is reported in. */
#define ZORRUBY_LAST_ERROR_VARIABLE "[LastError]"
/* The variable that nbMessage 1 writes the plug-in's path to. */
#define ZORRUBY_PATH_VARIABLE "[*/*zorRubyDllName]"

/* Parameter kinds in HostAddAction. */
#define ZORRUBY_PARAM_NONE 0     /* only in the placeholder array of a group header */
#define ZORRUBY_PARAM_TEXT 1     /* a text */
#define ZORRUBY_PARAM_VARIABLE 6 /* the bare name of a host variable that the action writes */

/* Registers a group header (id 0) or an action (id 1 to 3). kinds holds highest + 1 bytes;
   count is the number of parameters (0 for a group header). */
#if defined(__i386__)
typedef void(ZORRUBY_HOSTCALL* HostAddActionProc)(int32_t id, const char* name, const char* hint,
                                                  uint8_t count, int32_t highest, const uint8_t* kinds);
#else
typedef void (*HostAddActionProc)(int32_t id, const char* name, const char* hint, const uint8_t* kinds,
                                  int32_t highest, uint8_t count);
#endif
/* Never called. */
typedef void(ZORRUBY_HOSTCALL* HostAddFileProc)(void);
/* Stores a HostString holding the variable's value in *value, which the plug-in sets to null
   first; the plug-in releases it. Variables are named with their brackets: "[Total]". */
typedef void(ZORRUBY_HOSTCALL* HostGetVariableProc)(const char* name, char** value);
typedef void(ZORRUBY_HOSTCALL* HostSetVariableProc)(const char* name, const char* value);
typedef void(ZORRUBY_HOSTCALL* HostPlayScriptProc)(const char* script);
/* Never called. */
typedef void(ZORRUBY_HOSTCALL* HostInterfaceAccessProc)(void);

/* The function of a companion library that action 3 calls: one text in, one text out. The
   answer stays the library's; the plug-in hands it to the host unchanged. */
typedef char*(ZORRUBY_STDCALL* CompanionFunction)(const char* argument);

/* title, author and hint each point at a variable holding null or a HostString, which the
   plug-in releases before storing a new HostString there. */
ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbInitPlugIn(void* opaque, char** title, char** author, char** hint);
ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbRegisterPlugIn(HostAddActionProc addAction, HostAddFileProc addFile,
                                                      HostGetVariableProc getVariable,
                                                      HostSetVariableProc setVariable);
ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbRegisterScriptProcessor(HostPlayScriptProc playScript);
ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbRegisterInterfaceAccess(HostInterfaceAccessProc interfaceAccess);
/* params holds one text per parameter of the action. Answers 1 on success, 0 on failure; the
   message of a failure is in the host variable "[LastError]". */
ZORRUBY_EXPORT uint8_t ZORRUBY_HOSTCALL nbExecAction(int32_t id, char** params);
ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbMessage(int32_t code, intptr_t unused);

/* For companion libraries. Each answers a new HostString that the caller owns: "Done", or the
   variable's value. Names are passed to the host unchanged. */
ZORRUBY_EXPORT char* ZORRUBY_STDCALL neobookSetVar(const char* name, const char* value);
ZORRUBY_EXPORT char* ZORRUBY_STDCALL neobookGetVar(const char* name);
ZORRUBY_EXPORT char* ZORRUBY_STDCALL neobookPlayAction(const char* script);

/* The generic command interface. Arguments 7 to 12 of zorRubyExec are never read. */
ZORRUBY_EXPORT uint8_t ZORRUBY_STDCALL zorRubyExec(const char* unused, const char* number, const char* a3,
                                                   const char* a4, const char* a5, const char* a6,
                                                   intptr_t u7, intptr_t u8, intptr_t u9, intptr_t u10,
                                                   intptr_t u11, intptr_t u12);
ZORRUBY_EXPORT uint8_t ZORRUBY_STDCALL zorRubyCmdList(const char* unused, const char* form, char* buffer);

#ifdef __cplusplus
}
#endif

#endif
