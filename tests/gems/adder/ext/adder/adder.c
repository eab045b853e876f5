/*
 * Ruby extension defining Adder.add, which sums two arguments converted to C int.
 */
#include <ruby.h>
static VALUE add(VALUE self, VALUE a, VALUE b) { return INT2NUM(NUM2INT(a) + NUM2INT(b)); }
void Init_adder(void) { rb_define_module_function(rb_define_module("Adder"), "add", add, 2); }
