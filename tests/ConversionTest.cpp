// Interpreter values → HostValue, at the top level and as array elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "ruby/RubyEval.h"
#include "ruby/uConv.h"
#include "tests/RubyTestSupport.h"

using namespace zor;
using namespace std::string_literals;

namespace {

// Fixnums and the interpreter's integer conversions are as wide as `long`: 32 bits on i386
// and on 64-bit Windows.
constexpr bool Narrow = sizeof(long) == 4;

// Builds an Array HostValue from ready elements, for the tables' expected values.
HostValue Elements(std::vector<HostValue> elements) {
    HostValue array = HostValue::Array(elements.size());
    array.Elements() = std::move(elements);
    return array;
}

HostValue Convert(const char* source) {
    // The result starts as a marker text, so each case shows that the conversion overwrote it,
    // even with empty.
    HostValue result = HostValue::Text("untouched");
    ValueToHostValue(zortest::Eval(source), result);
    return result;
}

struct Converts {
    const char* source;
    HostValue expected;
};

const std::vector<Converts>& ConvertingCases() {
    // Integers within 32 bits, floats, strings with zero bytes or UTF-8, booleans and flat arrays
    // of these convert. Symbols, hashes, ranges, classes, modules and other objects at the top
    // level become empty.
    static const std::vector<Converts> cases = {
        {"nil", HostValue()},
        {"42", HostValue::Integer(42)},
        {"-7", HostValue::Integer(-7)},
        {"2**30", HostValue::Integer(1073741824)},
        {"2**31 - 1", HostValue::Integer(2147483647)},
        {"-2**31", HostValue::Integer(-2147483647 - 1)},
        {"1.5", HostValue::Double(1.5)},
        {"3.0", HostValue::Double(3.0)},
        {"1e-320", HostValue::Double(1e-320)},
        {"'abc'", HostValue::Text("abc")},
        {"''", HostValue::Text("")},
        {"'a' + 0.chr + 'b'", HostValue::Text("a\0b"s)},
        {"\"\\u00e9\"", HostValue::Text("\xC3\xA9")},
        {"true", HostValue::Boolean(true)},
        {"false", HostValue::Boolean(false)},
        {"[]", HostValue::Array(0)},
        {"[1, 'x', nil, true, 2.5, 2**30]",
         Elements({HostValue::Integer(1), HostValue::Text("x"), HostValue(), HostValue::Boolean(true),
                   HostValue::Double(2.5), HostValue::Integer(1073741824)})},
        {"[false, -2**31, '']",
         Elements({HostValue::Boolean(false), HostValue::Integer(-2147483647 - 1), HostValue::Text("")})},
        {":a", HostValue()},
        {"Object.new", HostValue()},
        {"{}", HostValue()},
        {"1..2", HostValue()},
        {"String", HostValue()},
        {"Kernel", HostValue()},
        {"/re/", HostValue()},
        {"Struct.new(:a).new(1)", HostValue()},
        // The console's streams are IO streams.
        {"$stdout", HostValue()},
    };
    return cases;
}

struct Fails {
    const char* source;
    std::string message;
};

const std::vector<Fails>& FailingCases() {
    // Nested arrays and unsupported elements fail, as do Time, procs and methods even at the top
    // level. Integers outside the signed 32-bit range fail with the interpreter's own range error.
    static const std::vector<Fails> cases = {
        {"[[1]]", "wrong argument type"},
        {"[:a]", "wrong argument type"},
        {"[{}]", "wrong argument type"},
        {"Time.now", "wrong argument type"},
        {"[$stdout]", "wrong argument type"},
        {"lambda { }", "wrong argument type"},
        {"method(:puts)", "wrong argument type"},
        {"[Time.now]", "wrong argument type"},
        // The interpreter's own range error for a conversion to a 32-bit integer.
        {"2**31",
         Narrow ? "bignum too big to convert into `long'" : "integer 2147483648 too big to convert to `int'"},
        {"-2**31 - 1", Narrow ? "bignum too big to convert into `long'"
                              : "integer -2147483649 too small to convert to `int'"},
        {"2**64", "bignum too big to convert into `long'"},
        {"[1, 2**40]", Narrow ? "bignum too big to convert into `long'"
                              : "integer 1099511627776 too big to convert to `int'"},
    };
    return cases;
}

void ExpectTheTables() {
    for (const auto& c : ConvertingCases()) EXPECT_EQ(c.expected, Convert(c.source)) << c.source;
    for (const auto& c : FailingCases()) EXPECT_THROW_MSG(Convert(c.source), Exception, c.message);
}

TEST(Conversion, TopLevelAndElementTables) { ExpectTheTables(); }

// Collections at every allocation must not disturb a conversion or the containment of the
// interpreter's range error.
TEST(Conversion, TablesHoldWithTheCollectorUnderStress) {
    // GC.stress runs the collector at every allocation, so any value left unreachable during a
    // conversion would be collected.
    zortest::Eval("GC.stress = true");
    ExpectTheTables();
    // Stress goes off again so that later tests run at normal speed.
    zortest::Eval("GC.stress = false");
}

TEST(Conversion, AFailingElementLeavesTheEarlierOnesConverted) {
    HostValue result;
    EXPECT_THROW_MSG(ValueToHostValue(zortest::Eval("[1, Object.new, 3]"), result), Exception,
                     "wrong argument type");
    // The result array is sized for all three elements before they convert, so the failing slot
    // and the ones after it stay empty.
    EXPECT_EQ(Elements({HostValue::Integer(1), HostValue(), HostValue()}), result);

    HostValue kept = HostValue::Integer(9);
    // A failure at the top level leaves the destination as it was.
    EXPECT_THROW(ValueToHostValue(zortest::Eval("Time.now"), kept), Exception);
    EXPECT_EQ(HostValue::Integer(9), kept);
}

TEST(Conversion, NoInterpreterErrorIsLeftPendingByARangeFailure) {
    EXPECT_THROW(Convert("2**64"), Exception);
    // The range error comes back as a C++ Exception with nothing left in rb_errinfo, so the next
    // conversion works.
    EXPECT_EQ(Qnil, rb_errinfo());
    EXPECT_EQ(HostValue::Integer(2), Convert("1+1"));
}

TEST(Conversion, StringValueToTextKeepsZeroBytes) {
    // The length comes from the string itself, so a zero byte does not end the text.
    EXPECT_EQ("ab\0de"s, StringValueToText(zortest::Eval("\"ab\\0de\"")));
    EXPECT_EQ("", StringValueToText(zortest::Eval("''")));
}

}  // namespace
