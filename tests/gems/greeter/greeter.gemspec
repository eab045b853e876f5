# A gem written in Ruby only.
Gem::Specification.new do |s|
  s.name = "greeter"
  s.version = "1.0"
  s.summary = "Says hello"
  s.authors = ["Test"]
  s.files = ["lib/greeter.rb"]
  s.license = "MIT"
end
