// The floating-point environment at the plug-in's boundary, seen by a host that traps
// floating-point errors as a Delphi program does.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

#if defined(__i386__) || defined(__x86_64__)
// The floating-point environment as a host sees it: the x87 control word and the exception
// flags pending in its status word, and MXCSR.
struct HostFloat {
    uint16_t x87 = 0;
    uint32_t sse = 0;
    uint16_t x87Flags = 0;
    bool operator==(const HostFloat&) const = default;
};

HostFloat ReadHostFloat() {
    HostFloat now;
    asm volatile("fnstcw %0" : "=m"(now.x87));
    asm volatile("fnstsw %0" : "=m"(now.x87Flags));
    asm volatile("stmxcsr %0" : "=m"(now.sse));
    now.x87Flags &= 0x3F;
    return now;
}

void SetHostFloat(uint16_t x87, uint32_t sse) {
    asm volatile("fnclex\n\tfldcw %0" : : "m"(x87));
    asm volatile("ldmxcsr %0" : : "m"(sse));
}

std::ostream& operator<<(std::ostream& out, const HostFloat& f) {
    return out << std::hex << "x87 " << f.x87 << " flags " << f.x87Flags << ", MXCSR " << f.sse << std::dec;
}

// A Delphi program's environment: invalid operations, division by zero and overflow trap.
constexpr uint16_t DelphiX87 = 0x1332;
constexpr uint32_t DelphiSse = 0x1900;

// A host that unmasks floating-point exceptions, as a Delphi program does, gets Ruby's
// infinities and NaNs as under any C host, instead of a trap in the middle of the interpreter;
// after every call and inside every callback its environment is its own, with nothing pending.
TEST_F(PlugIn, AHostThatTrapsFloatingPointErrorsGetsRubysResultsAndItsEnvironmentBack) {
    struct Restore {
        ~Restore() { SetHostFloat(0x037F, 0x1F80); }
    } restore;
    SetHostFloat(DelphiX87, DelphiSse);
    const HostFloat delphi = ReadHostFloat();
    std::vector<HostFloat> inCallbacks;
    host().inCallback = [&] { inCallbacks.push_back(ReadHostFloat()); };
    host().playScript = [](TestHost& h, const std::string& script) {
        h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "nestedOut", "nested"});
    };
    host().Register();
    ASSERT_TRUE(Connect()) << LastError();
    EXPECT_EQ(delphi, ReadHostFloat());

    struct Case {
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        {"1e308 * 10", "INF"},
        {"1e308 + 1e308", "INF"},
        {"10.0 ** 400", "INF"},
        {"-1e308 * 10", "-INF"},
        {"1.0 / 0", "INF"},
        {"Float::INFINITY - Float::INFINITY", "NAN"},
        {"0.0 / 0", "NAN"},
        {"(Math.sqrt(-1) rescue $!.class).to_s", "Math::DomainError"},
        {"1e-320 / 1e10", "0"},
        // Through the host's callbacks, and an evaluation the host runs from one.
        {"ZorRuby['x'] = 1e308 * 10; ZorRuby.play('1e308 * 10'); ZorRuby['x'] + ZorRuby['nested']", "INFINF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_TRUE(Eval(c.source)) << LastError();
        EXPECT_EQ(c.result, Var("[res]"));
        EXPECT_EQ(delphi, ReadHostFloat());
    }
    // A companion's calls back into the host, with an evaluation nested in them.
    EXPECT_TRUE(
        host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "CallBack", "1e308 * 10", "res"}));
    EXPECT_EQ("Done,Done,INF", Var("[res]"));
    EXPECT_EQ(delphi, ReadHostFloat());

    ASSERT_FALSE(inCallbacks.empty());
    for (const HostFloat& seen : inCallbacks) EXPECT_EQ(delphi, seen);
}
#endif

}  // namespace
}  // namespace zortest
