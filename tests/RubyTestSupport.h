// Helpers of the tests that use the interpreter, whose main() starts it.
#pragma once

#include <ruby.h>

#include <string>

#include "tests/TestSupport.h"

namespace zortest {

// The value of a Ruby expression, evaluated straight through the interpreter; the test fails
// when the evaluation does.
VALUE Eval(const char* source);

// The message of the interpreter error that the source raises ("" when it raises none).
std::string RaisedMessage(const char* source);

}  // namespace zortest
