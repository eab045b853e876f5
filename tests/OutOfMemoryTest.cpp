// Exhausted memory during an action: every allocation of ours, in turn, is made to fail, and
// with it every one after it. The action answers, reports a failure of memory in
// "[LastError]", and the process and the interpreter live on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "platform/LibraryTexts.h"
#include "platform/Memory.h"
#include "plugin/Actions.h"
#include "plugin/PlugInUtils.h"

namespace {

// The host's own allocations are never made to fail: only the plug-in's are under test.
thread_local bool InHost = false;

}  // namespace

// Every allocation of this program's C++ code asks the platform's failure seam first. GCC takes
// the replacement's free() for a mismatch with the operator new it replaces.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t bytes) {
    if (!InHost && !zor::allocation_faults::NextMayProceed()) throw std::bad_alloc();
    if (void* block = std::malloc(bytes != 0 ? bytes : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

std::map<std::string, std::string> Variables;

void ZORRUBY_HOSTCALL SetVariable(const char* name, const char* value) {
    InHost = true;
    Variables[name] = value;
    InHost = false;
}

class OutOfMemory : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zor::Host().SetVariable = &SetVariable;
        ASSERT_TRUE(zor::zorRubyConnect("status"));
    }
    static void TearDownTestSuite() { zor::Host().SetVariable = nullptr; }

    // Runs the evaluation with the n-th allocation failing, for n = 1, 2, ... until one runs
    // without reaching the failure, which must end as `expected` says: the result's text, or
    // with `error` in "[LastError]" when that is not empty. Every earlier run must end the same
    // way or answer false with a message of exhausted memory, and leave the interpreter able
    // to evaluate.
    static void FailEveryAllocationOf(const char* source, const std::string& expected,
                                      const std::string& error = "") {
        int failures = 0;
        // The host's texts, made before the plug-in's allocations are made to fail.
        const std::string text = source, out = "out", res = "res";
        for (long n = 1; n < 100000; ++n) {
            Variables.clear();
            zor::allocation_faults::FailFrom(n);
            const bool succeeded = zor::zorRubyEval(text, out, res);
            const bool reached = zor::allocation_faults::Reached();
            zor::allocation_faults::Disarm();
            const std::string message = Variables[zor::LastErrorName];
            const bool asExpected =
                error.empty() ? succeeded && Variables["[res]"] == expected : !succeeded && message == error;
            if (reached && !asExpected) {
                ++failures;
                EXPECT_FALSE(succeeded) << "failing from allocation " << n;
                EXPECT_TRUE(message == zor::texts::OutOfMemory || message == "failed to allocate memory" ||
                            message == zor::texts::VariantArrayCreate)
                    << "failing from allocation " << n << ": " << message;
            }
            Variables.clear();
            ASSERT_TRUE(zor::zorRubyEval("1+1", "out", "res")) << "after failing from allocation " << n;
            ASSERT_EQ("2", Variables["[res]"]);
            if (!reached) {
                EXPECT_TRUE(asExpected) << source << ": " << message;
                EXPECT_LT(0, failures) << "no allocation of " << source << " was ever made to fail";
                return;
            }
        }
        ADD_FAILURE() << source << " still reaches a failing allocation after 100000";
    }
};

TEST_F(OutOfMemory, WhilePrinting) {
    FailEveryAllocationOf("puts 'x' * 100_000; $stderr.write 'e' * 5_000; 7", "7");
}

TEST_F(OutOfMemory, WhileConvertingTheResult) {
    FailEveryAllocationOf("puts 'a'; 'd' * 1_000", std::string(1000, 'd'));
    // An array is converted element by element, and then has no text of its own.
    FailEveryAllocationOf(
        "[1, 'abc', 2.5, 'd' * 1_000, nil, true]", "",
        "Variante des Typs (Array Variant) konnte nicht in Typ (String) konvertiert werden");
}

}  // namespace
