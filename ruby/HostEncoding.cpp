// Conversion into the host's encoding, with "?" for what it cannot hold.
#include "ruby/HostEncoding.h"

#include <ruby/encoding.h>

#include "platform/Locale.h"

namespace zor {

namespace {

int HostIndex = -1;
rb_encoding* Host = nullptr;
// Whether a new String takes the host's encoding by its flags alone: an encoding of one-byte
// units whose index fits in them. Otherwise the interpreter sets it, with all its checks.
bool HostIndexInFlags = false;
int BinaryIndex = -1;
int AsciiIndex = -1;
// The converter's options, prepared once: invalid and undefined characters become "?".
int ReplaceFlags = 0;
VALUE ReplaceOptions = Qnil;

VALUE ConvertTo(VALUE text, rb_encoding* target) {
    const int index = ENCODING_GET(text);
    const int targetIndex = rb_enc_to_index(target);
    if (index == targetIndex || index == BinaryIndex || targetIndex == BinaryIndex) return text;
    if ((index == AsciiIndex || rb_enc_str_asciionly_p(text)) && rb_enc_asciicompat(target)) return text;
    return rb_str_encode(text, rb_enc_from_encoding(target), ReplaceFlags, ReplaceOptions);
}

}  // namespace

void InitHostEncoding() {
    HostIndex = rb_enc_find_index(HostEncodingName());
    if (HostIndex < 0) HostIndex = rb_utf8_encindex();
    Host = rb_enc_from_index(HostIndex);
    HostIndexInFlags = HostIndex < RUBY_ENCODING_INLINE_MAX && rb_enc_mbminlen(Host) == 1;
    BinaryIndex = rb_ascii8bit_encindex();
    AsciiIndex = rb_usascii_encindex();
    rb_global_variable(&ReplaceOptions);
    const VALUE options = rb_hash_new();
    rb_hash_aset(options, ID2SYM(rb_intern("invalid")), ID2SYM(rb_intern("replace")));
    rb_hash_aset(options, ID2SYM(rb_intern("undef")), ID2SYM(rb_intern("replace")));
    rb_hash_aset(options, ID2SYM(rb_intern("replace")), rb_str_new_cstr("?"));
    ReplaceFlags = rb_econv_prepare_opts(options, &ReplaceOptions);
}

rb_encoding* HostEncoding() { return Host; }

VALUE NewHostText(const char* text, long length) {
    const VALUE string = rb_str_new(text, length);
    if (HostIndexInFlags)
        RB_ENCODING_CODERANGE_SET(string, HostIndex, RUBY_ENC_CODERANGE_UNKNOWN);
    else if (HostIndex >= 0)
        rb_enc_associate_index(string, HostIndex);
    return string;
}

VALUE ToHostText(VALUE text) {
    if (HostIndex < 0 || ENCODING_GET(text) == HostIndex) return text;
    return ConvertTo(text, Host);
}

VALUE ResultForHost(VALUE value) {
    if (RB_TYPE_P(value, T_STRING)) return ToHostText(value);
    if (!RB_TYPE_P(value, T_ARRAY)) return value;
    VALUE converted = Qnil;
    for (long i = 0; i < RARRAY_LEN(value); ++i) {
        const VALUE element = RARRAY_AREF(value, i);
        if (!RB_TYPE_P(element, T_STRING)) continue;
        const VALUE text = ToHostText(element);
        if (text == element) continue;
        if (NIL_P(converted)) converted = rb_ary_dup(value);
        rb_ary_store(converted, i, text);
    }
    return NIL_P(converted) ? value : converted;
}

VALUE ToStreamText(VALUE text, const rb_io_t* stream) {
    return ConvertTo(text, stream->encs.enc != nullptr ? stream->encs.enc : HostEncoding());
}

}  // namespace zor
