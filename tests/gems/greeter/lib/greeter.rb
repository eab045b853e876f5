# A gem written in Ruby only.
module Greeter
  def self.hello(name)
    "hello, #{name}"
  end
end
