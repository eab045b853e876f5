// Conversion into the host's encoding, with "?" for what it cannot hold.
#include "ruby/HostEncoding.h"

#include <ruby/encoding.h>

#include "platform/Locale.h"
#include "ruby/Internals.h"

namespace zor {

namespace {

// The host's encoding as the interpreter knows it, looked up by the start-up and kept for the
// rest of the process.
struct HostEncodingState {
    int hostIndex = -1;
    rb_encoding* host = nullptr;
    // Whether a new String takes the host's encoding by its flags alone; otherwise the
    // interpreter sets it, with all its checks.
    bool hostIndexInFlags = false;
    int binaryIndex = -1;
    int asciiIndex = -1;
    // The converter's options, prepared once: invalid and undefined characters become "?".
    int replaceFlags = 0;
    VALUE replaceOptions = Qnil;
    bool rootsRegistered = false;
};

HostEncodingState Encoding;

// The encoding is looked up by its index only when the text may need converting.
VALUE ConvertTo(VALUE text, int targetIndex) {
    const int index = ENCODING_GET(text);
    if (index == targetIndex || index == Encoding.binaryIndex || targetIndex == Encoding.binaryIndex)
        return text;
    rb_encoding* const target = rb_enc_from_index(targetIndex);
    if ((index == Encoding.asciiIndex || rb_enc_str_asciionly_p(text)) && rb_enc_asciicompat(target))
        return text;
    return rb_str_encode(text, rb_enc_from_encoding(target), Encoding.replaceFlags, Encoding.replaceOptions);
}

}  // namespace

void InitHostEncoding() {
    Encoding.hostIndex = rb_enc_find_index(HostEncodingName());
    if (Encoding.hostIndex < 0) Encoding.hostIndex = rb_utf8_encindex();
    Encoding.host = rb_enc_from_index(Encoding.hostIndex);
    Encoding.hostIndexInFlags = internals::EncodingFitsFlags(Encoding.hostIndex);
    Encoding.binaryIndex = rb_ascii8bit_encindex();
    Encoding.asciiIndex = rb_usascii_encindex();
    if (!Encoding.rootsRegistered) {
        rb_global_variable(&Encoding.replaceOptions);
        Encoding.rootsRegistered = true;
    }
    const VALUE options = rb_hash_new();
    rb_hash_aset(options, ID2SYM(rb_intern("invalid")), ID2SYM(rb_intern("replace")));
    rb_hash_aset(options, ID2SYM(rb_intern("undef")), ID2SYM(rb_intern("replace")));
    rb_hash_aset(options, ID2SYM(rb_intern("replace")), rb_str_new_cstr("?"));
    Encoding.replaceFlags = rb_econv_prepare_opts(options, &Encoding.replaceOptions);
}

rb_encoding* HostEncoding() { return Encoding.host; }

VALUE NewHostText(const char* text, long length) {
    const VALUE string = rb_str_new(text, length);
    if (Encoding.hostIndexInFlags)
        internals::SetEncodingByFlags(string, Encoding.hostIndex);
    else if (Encoding.hostIndex >= 0)
        rb_enc_associate_index(string, Encoding.hostIndex);
    return string;
}

VALUE ToHostText(VALUE text) {
    if (Encoding.hostIndex < 0 || ENCODING_GET(text) == Encoding.hostIndex) return text;
    return ConvertTo(text, Encoding.hostIndex);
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

VALUE ToStreamText(VALUE text, VALUE stream) {
    int index = internals::StreamWriteEncodingIndex(stream);
    // The console holds text for the host's variables, where a zero byte ends the text: an
    // encoding of wide units (UTF-16, UTF-32) cannot be written into it, and the host's is.
    if (index < 0 || !rb_enc_asciicompat(rb_enc_from_index(index))) index = Encoding.hostIndex;
    return ConvertTo(text, index);
}

}  // namespace zor
