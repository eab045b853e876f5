// The interpreter actions. No failure leaves an action: every error is caught here, its
// message stored in "[LastError]", and the action answers false.
#include "plugin/Actions.h"

#include "platform/Exception.h"
#include "plugin/PlugInUtils.h"
#include "plugin/Reporting.h"
#include "plugin/Session.h"
#include "ruby/HostValueText.h"

namespace zor {

namespace {

// Used only when the session reports SelfTestFailed, so a half-made connection is named apart from
// no connection at all.
constexpr const char* ConnectedBeforeText = "Ruby interpreter was connected before!";
constexpr const char* ConnectedText = "Ruby interpreter connected!";
constexpr const char* NotConnectedText = "Ruby interpreter is not connected!";
constexpr const char* HalfConnectedText = "Ruby interpreter is not usable: its self-test failed!";

}  // namespace

bool zorRubyConnect(const std::string& statusVariable) {
    // Checked before Reported, so when it fails the action answers false without running any of
    // the code below.
    if (!HostCanBeWritten()) return false;
    return Reported([&] {
        const std::string status = BracketedName(statusVariable);
        Session& session = TheSession();
        // Every state but NotConnected counts as connected before, SelfTestFailed included, so a
        // second connect never connects again and only writes the status text.
        if (session.State() != SessionState::NotConnected) {
            ReportError(ConnectedBeforeText);
            SetHostVariable(status, ConnectedBeforeText);
            return false;
        }
        // The status is written only after Connect returns; if Connect throws, the exception
        // leaves the lambda and the status variable keeps its old value.
        session.Connect();
        SetHostVariable(status, ConnectedText);
        return true;
    });
}

bool zorRubyEval(const std::string& source, const std::string& consoleVariable,
                 const std::string& resultVariable) {
    if (!HostCanBeWritten()) return false;
    return Reported([&] {
        Session& session = TheSession();
        if (session.State() == SessionState::NotConnected) throw Exception(NotConnectedText);
        if (session.State() == SessionState::SelfTestFailed) throw Exception(HalfConnectedText);
        TRubyEval& evaluator = session.Evaluator();
        // The console object lives for the whole evaluation, and its lines are read in each of the
        // three ways out below.
        Session::Console console(session);
        const std::string consoleName = BracketedName(consoleVariable);
        HostValue result;
        std::string text;
        try {
            evaluator.Evaluate(source, result);
            // Kept inside the try, so a result that cannot be turned into text takes the same
            // catch path as a failed Evaluate.
            text = HostValueToText(result);
        } catch (...) {
            // A result the host cannot hold is reported like any failure, but what the
            // program printed still reaches the host.
            SetHostVariable(consoleName, console.Lines().Text());
            throw;
        }
        // Returning without an exception does not mean success: Succeeded chooses between the
        // result's text and the evaluator's error message.
        if (evaluator.Succeeded()) {
            SetHostVariable(BracketedName(resultVariable), text);
            SetHostVariable(consoleName, console.Lines().Text());
            return true;
        }
        // On a failure inside Ruby the result variable gets the error message too, the console is
        // still written, and the action answers false.
        const std::string& message = evaluator.LastErrorText;
        ReportError(message);
        SetHostVariable(BracketedName(resultVariable), message);
        SetHostVariable(consoleName, console.Lines().Text());
        return false;
    });
}

}  // namespace zor
