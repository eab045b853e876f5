# The extension of a gem that needs a C compiler.
require "mkmf"
create_makefile("adder")
