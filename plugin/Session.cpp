// The session's states and its stack of console lists.
#include "plugin/Session.h"

#include "platform/Exception.h"
#include "platform/InterpreterLibrary.h"
#include "plugin/Catalogue.h"
#include "plugin/PlugInUtils.h"
#include "ruby/Console.h"
#include "ruby/Evaluation.h"
#include "ruby/HostModule.h"
#include "ruby/HostValueText.h"
#include "ruby/Interpreter.h"
#include "ruby/TimeLimit.h"

namespace zor {

namespace {

constexpr const char* CalculateSource = "1+1";
constexpr const char* CantCalculateText = "Ruby can't calculate!";
constexpr const char* WriteSource = "print \"Regexp\".gsub!(/e.+/, \"uby\")";
constexpr const char* CantWriteText = "Ruby can't write!";

// A list whose block grew beyond this gives it back once its evaluation has ended, so that
// one long capture does not keep its memory for the rest of the process.
constexpr size_t KeptConsoleBlock = size_t{1} << 20;

void SelfTest(TRubyEval& evaluator) {
    HostValue sum;
    evaluator.Evaluate(CalculateSource, sum);
    if (!HostValueEqualsInteger(sum, 2)) throw Exception(CantCalculateText);
    ClearConsole();
    TStringList expression;
    expression.SetText(WriteSource);
    evaluator.SetExpression(expression);
    HostValue ignored;
    evaluator.EvaluateExpression(ignored);
    if (TRubyEval::ConsoleOutput() != "Ruby") throw Exception(CantWriteText);
}

}  // namespace

void Session::Connect() {
    const std::string missing = LoadInterpreterLibrary();
    if (!missing.empty()) throw Exception(missing);
    OpenHostDoor({&ReadHostVariable, &ReleaseHostText, &SetHostVariable, &PlayHostScript});
    CaptureStandardStreams(CaptureStandardStreamsSetting());
    ReportErrors(ErrorReportSetting());
    GlobalEvaluator = new TRubyEval(nullptr);
    UseGemFolder(GemFolderSetting(), PlugInFolder());
    SetTimeLimit(TimeLimitSetting());
    state_ = SessionState::SelfTestFailed;
    SelfTest(*GlobalEvaluator);
    consoles_.push_back(std::make_unique<JoinedLines>());
    state_ = SessionState::Connected;
}

// The list of the evaluation about to begin: one deeper than those under way.
Session::Console::Console(Session& session) {
    const size_t depth = static_cast<size_t>(EvaluationFrame::Depth());
    while (session.consoles_.size() <= depth) session.consoles_.push_back(std::make_unique<JoinedLines>());
    lines_ = session.consoles_[depth].get();
    lines_->Clear();
    outer_ = AttachConsoleLines(*lines_);
}

Session::Console::~Console() {
    DetachConsoleLines(outer_);
    if (lines_->Capacity() > KeptConsoleBlock)
        lines_->Release();
    else
        lines_->Clear();
}

Session& TheSession() {
    static Session* session = new Session();
    return *session;
}

}  // namespace zor
