// The text form of host values, and the self-test's comparison with an integer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "ruby/HostValueText.h"
#include "ruby/RubyEval.h"
#include "tests/RubyTestSupport.h"

using namespace zor;

// The class library's texts are in the system's code page.
#if defined(_WIN32)
#define U_UMLAUT "\xFC"
#else
// Elsewhere the same letter is written in its two-byte UTF-8 form, so the expected message matches
// the system's own text.
#define U_UMLAUT "\xC3\xBC"
#endif
using namespace std::string_literals;

namespace {

// Each case pairs a value with its expected text; writing that text with "." lets one table serve
// both separators through WithSeparator.
struct DoubleCase {
    double value;
    const char* text;  // with "." as the separator
};

// The cases pin the general form: at most 15 significant digits, no trailing zeros, and the
// exponent form from 1E15 up and below 0.0001. For example, 999999999999999.9 rounds at 15 digits
// to 1000000000000000 and so prints "1E15", while 0.0001 stays fixed and 0.00001 becomes "1E-5".
// Both zeros print "0", and NaN of either sign prints "NAN".
const std::vector<DoubleCase>& DoubleCases() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The table is built once, on the first call, and is then returned by reference to every test
    // that reads it.
    static const std::vector<DoubleCase> cases = {
        {2.5, "2.5"},
        {2.0, "2"},
        {-2.0, "-2"},
        {100.0, "100"},
        {1234.5678, "1234.5678"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.0 / 3, "-0.666666666666667"},
        {3.14159265358979, "3.14159265358979"},
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {-1.5e-7, "-1.5E-7"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {100000000000000.5, "100000000000001"},
        {0.000099999999999999999, "0.0001"},
        {9.9999999999999995e-5, "0.0001"},
        {1e100, "1E100"},
        {12345678901234567890.0, "1.23456789012346E19"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {-std::numeric_limits<double>::max(), "-1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
        {0.0, "0"},
        {-0.0, "0"},
        {inf, "INF"},
        {-inf, "-INF"},
        {std::nan(""), "NAN"},
        {-std::nan(""), "NAN"},
    };
    return cases;
}

// Only '.' characters change, so "1.5E-7" becomes "1,5E-7" under ',' and "1E15" stays as it is.
std::string WithSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '.') c = separator;
    return text;
}

TEST(DoubleText, GeneralFormWithEitherSeparator) {
    // Every case runs under both separators, so DoubleToText must use the separator it is given
    // and not one taken from the locale.
    for (const char separator : {'.', ','}) {
        for (const auto& c : DoubleCases())
            EXPECT_EQ(WithSeparator(c.text, separator), DoubleToText(c.value, separator))
                << "value " << c.value << " with '" << separator << "'";
    }
}

TEST(HostValueText, EveryKindHasItsText) {
    const std::pair<HostValue, std::string> cases[] = {
        {HostValue(), ""},
        {HostValue::Integer(0), "0"},
        {HostValue::Integer(42), "42"},
        {HostValue::Integer(1234), "1234"},
        {HostValue::Integer(-2147483647 - 1), "-2147483648"},
        {HostValue::Double(2.5), "2.5"},
        {HostValue::Text("two\r\nlines \xC3\xBC"), "two\r\nlines \xC3\xBC"},
        {HostValue::Text("a\0b"s), "a\0b"s},
        {HostValue::Text(""), ""},
        {HostValue::Boolean(true), "True"},
        {HostValue::Boolean(false), "False"},
    };
    // Doubles render with DecimalSeparator(), so "2.5" is right only when it is '.'. The assertion
    // ends the test before the loop runs under any other separator.
    ASSERT_EQ('.', DecimalSeparator()) << "this suite runs in the C locale";
    for (const auto& [value, text] : cases) EXPECT_EQ(text, HostValueToText(value));
}

TEST(HostValueText, AnArrayHasNoText) {
    // Only element 0 is set. The test checks that neither an empty array nor a filled one has a
    // text.
    HostValue filled = HostValue::Array(2);
    filled.Elements()[0] = HostValue::Integer(1);
    for (const HostValue& array : {HostValue::Array(0), filled})
        EXPECT_THROW_MSG(HostValueToText(array), Exception,
                         "Variante des Typs (Array Variant) konnte nicht in Typ (String) konvertiert werden");
}

// The comparison is numeric: text is parsed as a number that may carry spaces, a sign or an
// exponent, so "0.2e1" equals 2.
TEST(HostValueText, EqualityWithAnInteger) {
    const std::pair<HostValue, bool> cases[] = {
        {HostValue::Integer(2), true},      {HostValue::Integer(3), false},
        {HostValue::Double(2.0), true},     {HostValue::Double(2.0000000001), false},
        {HostValue::Text("2"), true},       {HostValue::Text("2.0"), true},
        {HostValue::Text(" +2 "), true},    {HostValue::Text("0.2e1"), true},
        {HostValue::Text("3"), false},      {HostValue::Boolean(true), false},
        {HostValue::Boolean(false), false}, {HostValue(), false},
    };
    for (const auto& [value, equal] : cases) {
        SCOPED_TRACE(testing::PrintToString(value));
        EXPECT_EQ(equal, HostValueEqualsInteger(value, 2));
    }
    // True counts as -1, which is why it is not equal to 2 in the table above.
    EXPECT_TRUE(HostValueEqualsInteger(HostValue::Boolean(true), -1));
    EXPECT_TRUE(HostValueEqualsInteger(HostValue(), 0));

    // Text that does not parse as a number throws instead of comparing unequal; this includes a
    // comma separator, hex and "inf".
    for (const char* text : {"", "two", "2,0", "2x", "0x2", "inf", "--2"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW_MSG(HostValueEqualsInteger(HostValue::Text(text), 2), Exception,
                         "Variante des Typs (String) konnte nicht in Typ (Double) konvertiert werden");
    }
    // An array fails with a different message from a text that does not parse.
    EXPECT_THROW_MSG(HostValueEqualsInteger(HostValue::Array(0), 2), Exception,
                     "Ung" U_UMLAUT "ltige Variant-Operation");
}

// Values from the interpreter take the same path: 10**15 + 0.0 is the double 1e15 and renders as
// "1E15", nil renders as empty text, and true renders as "True".
TEST(HostValueText, ResultsOfTheInterpreterRender) {
    TRubyEval evaluator;
    const std::pair<const char*, const char*> cases[] = {
        {"1/3.0", "0.333333333333333"},
        {"2/3.0", "0.666666666666667"},
        {"0.1+0.2", "0.3"},
        {"10**15 + 0.0", "1E15"},
        {"nil", ""},
        {"1 == 1", "True"},
    };
    for (const auto& [source, text] : cases) {
        HostValue result;
        // One evaluator runs every case in turn; Evaluate writes each result into `result`.
        evaluator.Evaluate(source, result);
        EXPECT_EQ(text, HostValueToText(result)) << source;
    }
}

}  // namespace
