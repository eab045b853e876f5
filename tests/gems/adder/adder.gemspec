# A gem whose extension needs a C compiler.
Gem::Specification.new do |s|
  s.name = "adder"
  s.version = "1.0"
  s.summary = "Adds in C"
  s.authors = ["Test"]
  s.files = ["ext/adder/extconf.rb", "ext/adder/adder.c"]
  s.extensions = ["ext/adder/extconf.rb"]
  s.license = "MIT"
end
