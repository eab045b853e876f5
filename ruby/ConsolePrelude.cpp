// The Ruby side of the console, evaluated once at start-up: what must not happen to the host
// process, the moments at which what other processes wrote is taken into the console, and
// those from which an evaluation needs the standard streams led to it (a process started, a
// descriptor opened, native code loaded).
namespace zor {

// A const array at namespace scope has internal linkage in C++; declaring it extern first gives
// the definition below external linkage, so another translation unit can name the Ruby source.
extern const char ConsolePreludeSource[];

// Each guard is a method body kept as text in GUARDS; guard module_evals the named ones into a
// fresh module, sets each one's visibility and prepends it to the target, so the guard runs first
// and reaches the original through super. GUARDS must be complete before the guard calls at the
// end, since fetch raises KeyError for a name without text. In the host, exit!(true) raises
// SystemExit with code 0, exit!(false) with 1 and exit!(3) with 3. require counts $LOADED_FEATURES
// first, so its ensure examines only entries added since, even when loading raises.
const char ConsolePreludeSource[] = R"ruby(
module ZorRuby
  # Each guarded method, by name. In the host process, calls that would replace it, detach it,
  # run the rest of it twice or end it on the spot are refused or end only the evaluation; in
  # a child made by fork they do what they always do. What started processes write to the
  # console's streams is taken in when the call that runs them returns, when they are waited
  # for, and when the evaluation ends.
  GUARDS = {
    exit!: <<~'RUBY',
      def exit!(status = false)
        return super unless ZorRuby.__send__(:host_process?)
        code = case status
               when true then 0
               when false then 1
               else Integer(status)
               end
        raise SystemExit.new(code, "exit")
      end
    RUBY
    fork: <<~'RUBY',
      def fork(...)
        return super(...) unless ZorRuby.__send__(:host_process?)
        raise NotImplementedError, "fork without a block would run the rest of the host process twice" unless block_given?
        ZorRuby.__send__(:process_starting)
        super(...)
      end
    RUBY
    :` => <<~'RUBY',
      def `(command)
        ZorRuby.__send__(:process_starting)
        super
      ensure
        ZorRuby.__send__(:collect_output)
      end
    RUBY
    spawn: <<~'RUBY',
      def spawn(...)
        ZorRuby.__send__(:process_starting)
        super(...)
      end
    RUBY
    pipe: <<~'RUBY',
      def pipe(...)
        ZorRuby.__send__(:descriptor_opened, nil)
        super(...)
      end
    RUBY
    open: <<~'RUBY',
      def open(*arguments, **options, &block)
        name = arguments.first
        ZorRuby.__send__(:process_starting) if name.is_a?(String) && name.start_with?("|")
        super(*arguments, **options, &block)
      end
    RUBY
    initialize: <<~'RUBY',
      def initialize(descriptor, *arguments, **options, &block)
        ZorRuby.__send__(:descriptor_opened, descriptor) if descriptor.is_a?(Integer)
        super(descriptor, *arguments, **options, &block)
      end
    RUBY
    require: <<~'RUBY',
      def require(path)
        loaded = $LOADED_FEATURES.size
        super
      ensure
        ZorRuby.__send__(:features_loaded, loaded)
      end
    RUBY
  }
  { exec: "exec would replace the host process", daemon: "daemon would detach the host process" }.each do |name, refusal|
    GUARDS[name] = <<~RUBY
      def #{name}(...)
        return super(...) unless ZorRuby.__send__(:host_process?)
        raise NotImplementedError, #{refusal.dump}
      end
    RUBY
  end
  %i[system popen].each do |name|
    GUARDS[name] = <<~RUBY
      def #{name}(...)
        ZorRuby.__send__(:process_starting)
        super(...)
      ensure
        ZorRuby.__send__(:collect_output)
      end
    RUBY
  end
  %i[wait wait2 waitpid waitpid2 waitall].each do |name|
    GUARDS[name] = <<~RUBY
      def #{name}(...)
        super(...)
      ensure
        ZorRuby.__send__(:collect_output)
      end
    RUBY
  end
  GUARDS.freeze

  # Native code may write anywhere: that of gems and other libraries, fiddle's calls and pty's
  # processes; sockets may break like pipes. The interpreter's own extensions do neither.
  NATIVE_FEATURE = /\.(so|dll|bundle)\z/
  def self.features_loaded(before)
    $LOADED_FEATURES[before..].each do |feature|
      next unless feature.match?(NATIVE_FEATURE)
      name = File.basename(feature, ".*")
      if name == "socket"
        __send__(:sockets_loaded)
      elsif %w[fiddle pty].include?(name) || !feature.start_with?(RbConfig::CONFIG["rubyarchdir"])
        __send__(:native_code_loaded)
      end
    end
    nil
  end
  private_class_method :features_loaded

  # Module functions are private instance methods and public singleton methods.
  def self.guard(target, names, visibility)
    guards = Module.new
    names.each do |name|
      guards.module_eval(GUARDS.fetch(name))
      guards.__send__(visibility, name)
    end
    target.prepend(guards)
  end
  private_class_method :guard

  # The threads an evaluation starts are recorded, so that those of one that ran out of time
  # can be ended with it.
  Thread.singleton_class.prepend(Module.new do
    module_eval <<~'RUBY'
      def new(...)
        ZorRuby.__send__(:thread_started, super(...))
      end

      def start(...)
        ZorRuby.__send__(:thread_started, super(...))
      end

      def fork(...)
        ZorRuby.__send__(:thread_started, super(...))
      end
    RUBY
  end)

  kernel = %i[exit! exec fork system ` spawn open require]
  process = %i[exit! exec fork daemon spawn wait wait2 waitpid waitpid2 waitall]
  guard Kernel, kernel, :private
  guard Kernel.singleton_class, kernel, :public
  guard Process, process, :private
  guard Process.singleton_class, process, :public
  guard IO.singleton_class, %i[popen pipe], :public
  guard IO, %i[initialize], :private
end
)ruby";

}  // namespace zor
