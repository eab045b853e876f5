// The plug-in's one interpreter session: how far it is connected, the evaluator, and the
// console list of every evaluation under way.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/StringList.h"
#include "ruby/RubyEval.h"

namespace zor {

enum class SessionState { NotConnected, SelfTestFailed, Connected };

class Session {
public:
    SessionState State() const noexcept { return state_; }

    // Starts the interpreter and tests that it calculates and prints. Afterwards the session
    // is Connected, or SelfTestFailed when the test threw (the exception passes on); it stays
    // NotConnected only when the interpreter could not be started.
    void Connect();
    // GlobalEvaluator: only once the session is past NotConnected.
    TRubyEval& Evaluator() noexcept { return *GlobalEvaluator; }

    // The console list of one evaluation, attached while this lives. An evaluation that runs
    // inside another (started by a companion library or by the host, called back meanwhile)
    // gets one of its own, and the outer list goes on after it with nothing of the inner's.
    class Console {
    public:
        explicit Console(Session& session);
        ~Console();
        Console(const Console&) = delete;
        Console& operator=(const Console&) = delete;

        JoinedLines& Lines() noexcept { return *lines_; }

    private:
        JoinedLines* lines_;
        JoinedLines* outer_;
    };

private:
    SessionState state_ = SessionState::NotConnected;
    TRubyEval* GlobalEvaluator = nullptr;
    // One list per depth of the nest of evaluations, kept so that their blocks serve the next
    // evaluations; the first is the outermost evaluation's OutputLines.
    std::vector<std::unique_ptr<JoinedLines>> consoles_;
};

// The process's session; like the interpreter, it lives until the process ends.
Session& TheSession();

}  // namespace zor
