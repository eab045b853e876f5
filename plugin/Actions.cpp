// The interpreter actions. No failure leaves an action: every error is caught here, its
// message stored in "[LastError]", and the action answers false.
#include "plugin/Actions.h"

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "plugin/PlugInUtils.h"
#include "plugin/Reporting.h"
#include "ruby/HostValueText.h"
#include "ruby/RubyEval.h"

namespace zor {

namespace {

constexpr const char* ConnectedBeforeText = "Ruby interpreter was connected before!";
constexpr const char* ConnectedText = "Ruby interpreter connected!";
constexpr const char* NotConnectedText = "Ruby interpreter is not connected!";
constexpr const char* HalfConnectedText = "Ruby interpreter is not usable: its self-test failed!";
constexpr const char* CalculateSource = "1+1";
constexpr const char* CantCalculateText = "Ruby can't calculate!";
constexpr const char* WriteSource = "print \"Regexp\".gsub!(/e.+/, \"uby\")";
constexpr const char* CantWriteText = "Ruby can't write!";

TRubyEval* GlobalEvaluator = nullptr;
TStringList* OutputLines = nullptr;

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

// Detaches the console list however the evaluation ends.
struct AttachedOutput {
    explicit AttachedOutput(TStringList& lines) { AttachConsoleLines(lines); }
    ~AttachedOutput() { DetachConsoleLines(); }
};

}  // namespace

bool zorRubyConnect(const std::string& statusVariable) {
    if (!HostCanBeWritten()) return false;
    return Reported([&] {
        const std::string status = BracketedName(statusVariable);
        if (GlobalEvaluator != nullptr) {
            ReportError(ConnectedBeforeText);
            SetHostVariable(status, ConnectedBeforeText);
            return false;
        }
        GlobalEvaluator = new TRubyEval(nullptr);
        SelfTest(*GlobalEvaluator);
        OutputLines = new TStringList();
        SetHostVariable(status, ConnectedText);
        return true;
    });
}

bool zorRubyEval(const std::string& source, const std::string& consoleVariable,
                 const std::string& resultVariable) {
    if (!HostCanBeWritten()) return false;
    return Reported([&] {
        if (GlobalEvaluator == nullptr) throw Exception(NotConnectedText);
        if (OutputLines == nullptr) throw Exception(HalfConnectedText);
        OutputLines->Clear();
        const AttachedOutput attached(*OutputLines);
        HostValue result;
        GlobalEvaluator->Evaluate(source, result);
        const std::string text = HostValueToText(result);
        if (GlobalEvaluator->Succeeded()) {
            SetHostVariable(BracketedName(resultVariable), text);
            SetHostVariable(BracketedName(consoleVariable), OutputLines->Text());
            return true;
        }
        const std::string& message = GlobalEvaluator->LastErrorText;
        ReportError(message);
        SetHostVariable(BracketedName(resultVariable), message);
        SetHostVariable(BracketedName(consoleVariable), "");
        return false;
    });
}

}  // namespace zor
