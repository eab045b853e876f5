# Where the interpreter finds libraries and gems. The plug-in takes no configuration from the
# host process's environment: RUBYLIB's folders leave the load path, and RubyGems' paths are
# the runtime's own gems and the gem folder the plug-in names (GEM_HOME, GEM_PATH and
# GEM_SPEC_CACHE are not read). The plug-in evaluates this file once, after ZorRuby.rb, and
# names the gem folder at every connect.
module ZorRuby
  # The interpreter's start-up puts RUBYLIB's folders first in the load path, before its own.
  rubylib = ENV.fetch("RUBYLIB", "").split(File::PATH_SEPARATOR).reject(&:empty?)
  same = ->(a, b) { a.tr("\\", "/") == b.tr("\\", "/") }
  if !rubylib.empty? && $LOAD_PATH.first(rubylib.size).zip(rubylib).all? { |a, b| same.(a, b) }
    $LOAD_PATH.shift(rubylib.size)
  end

  # RubyGems asks Gem.paths for its folders, and Gem.paths= for other ones (a command's
  # --install-dir): both start from the plug-in's folders instead of the environment.
  # RubyGems keeps its paths in @paths (checked with RubyGems 3.3 and 3.5).
  module GemPaths
    def paths
      @paths ||= Gem::PathSupport.new(ZorRuby.__send__(:gem_environment))
    end

    def paths=(env)
      clear_paths
      target = ZorRuby.__send__(:gem_environment).dup
      env.each_pair do |key, value|
        target[key.to_s] = value.is_a?(Array) ? value.join(File::PATH_SEPARATOR) : value
      end
      @paths = Gem::PathSupport.new(target)
      Gem::Specification.dirs = @paths.path
    end
  end
  Gem.singleton_class.prepend(GemPaths)

  # The gem folder (GEM_HOME) is where gems are installed, and looked for after the runtime's
  # own (the default path without the user's folder, which comes from the environment).
  # Called by the plug-in at every connect with the settings file's folder and the plug-in's.
  def self.use_gem_folder(folder, base)
    @gem_environment = nil
    @gem_folder = File.expand_path(folder, base)
    Gem.clear_paths
  end
  private_class_method :use_gem_folder

  def self.gem_environment
    @gem_environment ||= {
      "GEM_HOME" => @gem_folder || Gem.default_dir,
      "GEM_PATH" => (Gem.default_path - [Gem.user_dir]).join(File::PATH_SEPARATOR),
      "GEM_SPEC_CACHE" => nil
    }.freeze
  end
  private_class_method :gem_environment

  # RubyGems' command line, as the gem command takes it; installs into the gem folder. True
  # when the command succeeded.
  def self.gem(*arguments)
    require "rubygems/gem_runner"
    Gem::GemRunner.new.run(arguments.map(&:to_s))
    true
  rescue Gem::SystemExitException => e
    e.exit_code.zero?
  end

  # What compiling a native extension takes here; nil when everything is there.
  def self.missing_for_extensions
    ruby = Gem.ruby.delete_prefix('"').delete_suffix('"')
    headers = File.join(RbConfig::CONFIG["rubyhdrdir"].to_s, "ruby.h")
    compiler = RbConfig::CONFIG["CC"].to_s.split.first.to_s
    make = ENV.fetch("MAKE", "make")
    missing = []
    missing << "the ruby command (#{ruby})" unless File.file?(ruby) && File.executable?(ruby)
    missing << "Ruby's C headers (#{headers})" unless File.file?(headers)
    missing << "a C compiler (#{compiler})" unless command?(compiler)
    missing << "make (#{make})" unless command?(make)
    missing.empty? ? nil : missing
  end
  private_class_method :missing_for_extensions

  def self.command?(name)
    return false if name.empty?
    return program?(name) if name.include?("/") || name.include?("\\")

    ENV.fetch("PATH", "").split(File::PATH_SEPARATOR).any? { |folder| program?(File.join(folder, name)) }
  end
  private_class_method :command?

  def self.program?(path)
    ["", RbConfig::CONFIG["EXEEXT"].to_s].uniq.any? do |extension|
      File.file?(path + extension) && File.executable?(path + extension)
    end
  end
  private_class_method :program?

  # A gem whose native extension cannot be compiled here is refused before anything of it is
  # installed, with what is missing, instead of failing halfway through its build.
  @extension_check ||= Gem.pre_install do |installer|
    gem = installer.spec
    next if gem.extensions.empty?

    missing = ZorRuby.__send__(:missing_for_extensions)
    next unless missing

    raise Gem::InstallError,
          "#{gem.full_name} has a native extension (#{gem.extensions.join(", ")}), which must be " \
          "compiled, and it cannot be compiled here: #{missing.join(", ")} not found. Install a " \
          "build of the gem made for this platform, or a gem written in Ruby only."
  end
end
