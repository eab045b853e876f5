// The value routines, the data items, and both directions of the interpreter boundary.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/Exception.h"
#include "ruby/Console.h"
#include "ruby/Protect.h"
#include "ruby/RubyEval.h"
#include "ruby/RubyWrapper.h"
#include "ruby/uStrUtils.h"
#include "tests/RubyTestSupport.h"

using namespace zor;
using zortest::Eval;
using zortest::RaisedMessage;
using namespace std::string_literals;

namespace {

// The value word's width, and the width of `long`, which bounds Fixnums and the conversions
// to integers: both 32 bits on i386, only the second on 64-bit Windows.
constexpr bool NarrowWord = sizeof(VALUE) == 4;
// Narrow picks the expected outcome wherever a value fits a 64-bit long but not a 32-bit one, such
// as 2**30 as a Fixnum or 2**31 through NumToInt.
constexpr bool Narrow = sizeof(long) == 4;

TEST(ValueRoutines, TypeCodesOfImmediatesAndObjects) {
    // Each case pairs a value with the type code ValueType must answer, and a label printed when
    // the check fails.
    struct Case {
        VALUE value;
        int type;
        const char* what;
    };
    const Case cases[] = {
        {Qfalse, T_FALSE, "false"},
        {Qtrue, T_TRUE, "true"},
        {Qnil, T_NIL, "nil"},
        {Qundef, T_UNDEF, "undef"},
        {INT2FIX(0), T_FIXNUM, "0"},
        {INT2FIX(-1), T_FIXNUM, "-1"},
        {Eval(":sym"), T_SYMBOL, "static symbol"},
        {Eval("\"dyn#{1}\".to_sym"), T_SYMBOL, "dynamic symbol"},
        {Eval("1.5"), T_FLOAT, "float"},
        {Eval("1e-320"), T_FLOAT, "denormal float, boxed on every build"},
        {Eval("'x'"), T_STRING, "string"},
        {Eval("[1]"), T_ARRAY, "array"},
        {Eval("2**70"), T_BIGNUM, "bignum"},
        {Eval("Object.new"), T_OBJECT, "object"},
        {Eval("Time.now"), T_DATA, "time"},
        {Eval("{}"), T_HASH, "hash"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.type, ValueType(c.value)) << c.what;
    // 2**30 is one past the largest Fixnum of a 32-bit long, which is 2**30 - 1 as FixnumEncoding
    // shows, so there it is a Bignum, while a 64-bit long keeps it a Fixnum.
    EXPECT_EQ(Narrow ? T_BIGNUM : T_FIXNUM, ValueType(Eval("2**30")));
}

// The patterns of Fixnums and static Symbols in a 32-bit word. Those of nil, true, false and
// undef differ between Ruby versions and are only ever named.
TEST(ValueRoutines, ExactWordPatternsOfTheNarrowBuild) {
    // Raw words only have these patterns in a 4-byte VALUE, so wider builds skip rather than fail.
    if (!NarrowWord) GTEST_SKIP() << "the value word is " << 8 * sizeof(VALUE) << " bits wide here";
    // The all-ones word is the Fixnum -1, as FixnumEncoding also shows, and IsSymbol and IsFixnum
    // must agree with ValueType on 0x10E.
    const std::pair<VALUE, int> types[] = {{1, T_FIXNUM}, {0xFFFFFFFF, T_FIXNUM}, {0x10E, T_SYMBOL}};
    for (const auto& [word, type] : types) EXPECT_EQ(type, ValueType(word)) << std::hex << word;
    EXPECT_TRUE(IsSymbol(0x10E));
    EXPECT_FALSE(IsFixnum(0x10E));
}

TEST(ValueRoutines, FixnumEncoding) {
    // The checks show the encoding 2n+1: 0 becomes 1, and 255 becomes 511, which is 0x1FF.
    EXPECT_EQ(VALUE{1}, IntToFixnum(0));
    EXPECT_EQ(VALUE{0x1FF}, IntToFixnum(255));
    // ByteToFixnum keeps only the low byte, so 0x141 gives 0x41 = 65, encoded as 2·65+1 = 0x83.
    EXPECT_EQ(VALUE{0x83}, ByteToFixnum(0x141));
    EXPECT_EQ(IntToFixnum(65), ByteToFixnum(0x141));
    EXPECT_EQ(0, FixnumToInt(1));
    // Decoding shifts the sign along, so the all-ones word gives -1 and 0x7FFFFFFF gives 2**30 -
    // 1.
    EXPECT_EQ(-1, FixnumToInt(~VALUE{0}));
    EXPECT_EQ((1L << 30) - 1, FixnumToInt(0x7FFFFFFF));
    EXPECT_TRUE(IsFixnum(IntToFixnum(-5)));
    EXPECT_FALSE(IsFixnum(Qnil));
}

TEST(ValueRoutines, NumberConversions) {
    // Both ends of the signed 32-bit range convert on every build.
    EXPECT_EQ(2147483647L, NumToInt(Eval("2**31 - 1")));
    EXPECT_EQ(-2147483648L, NumToInt(Eval("-2**31")));
    EXPECT_EQ(3.0, NumToDouble(IntToFixnum(3)));
    EXPECT_EQ(2.5, NumToDouble(Eval("2.5")));

    const VALUE big = Eval("2**31");
    long converted = 0;
    // The lambda reports through captured state and answers a VALUE because Protect runs it and
    // catches the interpreter's range error as a nonzero status.
    auto toLong = [big, &converted]() noexcept {
        converted = NumToInt(big);
        return Qnil;
    };
    // With a 32-bit long, 2**31 overflows and its message stays pending for TakePendingErrorText.
    // With a 64-bit long it converts unchanged.
    const int state = Protect(toLong);
    if (Narrow) {
        EXPECT_NE(0, state);
        EXPECT_EQ("bignum too big to convert into `long'", TakePendingErrorText());
    } else {
        EXPECT_EQ(0, state);
        EXPECT_EQ(2147483648L, converted);
    }
}

TEST(ValueRoutines, StringAndArrayContents) {
    // The doubled backslash hands Ruby the escape \0, so the string holds five bytes with a zero
    // in the middle, and its length comes from StringLength, not from a terminator.
    const VALUE text = Eval("\"ab\\0cd\"");
    ASSERT_EQ(5, StringLength(text));
    EXPECT_EQ("ab\0cd"s, std::string(StringBytes(text), 5));

    const VALUE array = Eval("[7, nil, 'z']");
    ASSERT_EQ(3, ArrayLength(array));
    // ArrayElements answers the element words themselves, so immediates compare as raw VALUEs.
    EXPECT_EQ(INT2FIX(7), ArrayElements(array)[0]);
    EXPECT_EQ(Qnil, ArrayElements(array)[1]);
    EXPECT_EQ(T_STRING, ValueType(ArrayElements(array)[2]));
}

TEST(ValueRoutines, CheckValueTypeRaisesTheInterpretersTypeError) {
    const VALUE number = IntToFixnum(1);
    // CheckValueType raises on a mismatch, so the check runs only under Protect.
    auto check = [number]() noexcept {
        CheckValueType(number, T_STRING);
        return Qnil;
    };
    EXPECT_NE(0, Protect(check));
    // The text is the interpreter's own TypeError wording, which names Integer for a Fixnum.
    EXPECT_EQ("wrong argument type Integer (expected String)", TakePendingErrorText());
    const VALUE text = Eval("'s'");
    auto fine = [text]() noexcept {
        CheckValueType(text, T_STRING);
        return Qtrue;
    };
    VALUE result = Qnil;
    // This Protect overload also hands back the callback's result when nothing was raised.
    EXPECT_EQ(0, Protect(fine, result));
    EXPECT_EQ(Qtrue, result);
}

TEST(DataItems, AreReadAndWrittenByTheirExportedNames) {
    // Data items are found by their exported symbol name, and the interpreter's standard output
    // starts as the console object.
    EXPECT_EQ(rb_cIO, ReadDataItem("rb_cIO"));
    EXPECT_EQ(ConsoleObjectValue(), ReadDataItem("rb_stdout"));

    // A new standard output is seen by the very next write of the interpreter.
    const VALUE sink = Eval("require 'stringio'; $zor_sink = StringIO.new");
    // The new rb_stdout takes effect at once, and putting the console back right after keeps later
    // tests writing to it.
    WriteDataItem("rb_stdout", sink);
    Eval("print 'seen'");
    WriteDataItem("rb_stdout", ConsoleObjectValue());
    // StringIO#string answers everything printed into the sink.
    const VALUE written = rb_funcall(sink, rb_intern("string"), 0);
    EXPECT_EQ("seen", std::string(RSTRING_PTR(written), static_cast<size_t>(RSTRING_LEN(written))));
}

TEST(DataItems, AMissingItemIsAnErrorNamingIt) {
    // A name the library does not export throws a C++ Exception that names it.
    EXPECT_THROW_MSG(DataItemAddress("rb_no_such_item"), Exception,
                     "The Ruby interpreter library exports no data item named \"rb_no_such_item\"");
}

TEST(TextHelpers, StripCRAndTheArgumentError) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\nb"}, {"\r\r\r", ""}, {"plain", "plain"}, {"", ""}, {"\rx\0\r"s, "x\0"s}};
    for (const auto& [in, out] : cases) EXPECT_EQ(out, StripCR(in));
    // Here RaiseArgumentError surfaces as a C++ Exception carrying its text, with carriage returns
    // stripped as StripCR does.
    EXPECT_THROW_MSG(RaiseArgumentError("wrong argument type"), Exception, "wrong argument type");
    EXPECT_THROW_MSG(RaiseArgumentError("two\r\nlines"), Exception, "two\nlines");
}

TEST(Boundary, AnErrorRaisedUnderProtectionBecomesAStatusAndItsText) {
    // rb_raise does not return, so the lambda needs no return statement.
    auto raise = []() noexcept -> VALUE { rb_raise(rb_eArgError, "boom %d", 7); };
    EXPECT_NE(0, Protect(raise));
    // Taking the text also clears the pending error, which rb_errinfo then shows as nil.
    EXPECT_EQ("boom 7", TakePendingErrorText());
    EXPECT_EQ(Qnil, rb_errinfo());
}

TEST(Boundary, AnErrorWhoseTextCannotBeMadeIsReportedByItsClassName) {
    // This to_s raises, so the error's text cannot be made and the class name is reported in its
    // place.
    Eval("class ZorUnprintable < StandardError; def to_s; raise 'not again'; end; end");
    const VALUE error = Eval("ZorUnprintable.new");
    auto raise = [error]() noexcept -> VALUE { rb_exc_raise(error); };
    EXPECT_NE(0, Protect(raise));
    EXPECT_EQ("ZorUnprintable", TakePendingErrorText());
    EXPECT_EQ(Qnil, rb_errinfo());
}

// kind: :memory, :text (an exception with a message), :long (one over the outcome's room),
// :empty (an exception without text) or anything else (no std::exception at all).
VALUE ThrowingCallback(VALUE, VALUE kind) {
    // kind must be a Symbol, and its ID is compared with interned names.
    const ID which = rb_sym2id(kind);
    const bool outOfMemory = which == rb_intern("memory");
    const bool text = which == rb_intern("text");
    const bool longText = which == rb_intern("long");
    const bool empty = which == rb_intern("empty");
    // Guard runs the lambda and catches whatever it throws, recording the outcome so that no C++
    // exception crosses into the interpreter.
    const GuardOutcome guard = Guard([=] {
        if (outOfMemory) throw std::bad_alloc();
        if (text) throw Exception("the companion's folder is gone");
        if (longText) throw std::runtime_error(std::string(1000, 'x'));
        if (empty) throw std::runtime_error("");
        throw 42;
    });
    // A failed outcome becomes an interpreter error, which RaisedMessage reads on the Ruby side.
    if (!guard.Completed()) RaiseGuardFailure(guard);
    return Qnil;
}

TEST(Boundary, ACppExceptionInACallbackReachesRubyAsAnErrorWithItsText) {
    rb_define_global_function("zor_throwing_callback", ThrowingCallback, 1);
    // bad_alloc gives a fixed allocation message and an exception's own text passes through. Long
    // text is cut to 255 bytes, and an empty text or a thrown non-exception gives a generic
    // internal error.
    EXPECT_EQ("failed to allocate memory", RaisedMessage("zor_throwing_callback(:memory)"));
    EXPECT_EQ("the companion's folder is gone", RaisedMessage("zor_throwing_callback(:text)"));
    EXPECT_EQ(std::string(255, 'x'), RaisedMessage("zor_throwing_callback(:long)"));
    EXPECT_EQ("internal error in the plug-in", RaisedMessage("zor_throwing_callback(:empty)"));
    EXPECT_EQ("internal error in the plug-in", RaisedMessage("zor_throwing_callback(:other)"));
    // The error is rescued in Ruby like any other, and the interpreter still evaluates normally
    // afterwards.
    EXPECT_EQ("rescued", RaisedMessage("begin; zor_throwing_callback(:text); rescue; raise 'rescued'; end"));
    EXPECT_EQ(INT2FIX(2), Eval("1+1"));
}

}  // namespace
