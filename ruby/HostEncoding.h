// Texts in the host's encoding: what goes back to the host is converted into it.
#pragma once

#include <ruby.h>
#include <ruby/encoding.h>

namespace zor {

// Looks the host's encoding up and prepares the conversion; the interpreter must be running.
// May raise: call it under the interpreter's protection.
void InitHostEncoding();

rb_encoding* HostEncoding();

// A new String of the bytes, in the host's encoding. May raise.
VALUE NewHostText(const char* text, long length);

// The text in the host's encoding. Binary texts and texts of ASCII characters only are
// answered as they are; a character the host's encoding cannot hold becomes "?". May raise.
VALUE ToHostText(VALUE text);

// A result as the host receives it: a String, or the Strings of an Array (a new one), in the
// host's encoding; other values as they are. May raise.
VALUE ResultForHost(VALUE value);

// The text as a console stream writes it: in the encoding set on the stream where that is one
// of byte units, else the host's. May raise.
VALUE ToStreamText(VALUE text, VALUE stream);

}  // namespace zor
