# ZorRuby: everything the plug-in offers Ruby code, and what it changes in Ruby's own classes.
# The plug-in evaluates this file once, at start-up, before it adds the methods written in C++
# (marked "plug-in's own" below) to what the file defines. Running it again changes nothing.
module ZorRuby
  # The plug-in's own:
  #   ZorRuby[name]            the host variable's text ("x" and "[x]" name the same one)
  #   ZorRuby[name] = value    writes it, as the text a result of that value would get
  #   ZorRuby.play(script)     runs host script text; nil
  #   ZorRuby.time_limit       the evaluation time limit in seconds, nil for none
  #   ZorRuby.time_limit = s   the limit of the evaluations after this one; nil for none
  #   ZorRuby.reset_locals     the evaluations after this one start with no local variables
  # and the private helpers that the methods below call.

  # The console: standard input, output and error are its three instances. The plug-in's own
  # write, syswrite, write_nonblock and flush put what is written into the console text; gets
  # and getc read standard input by the console's line rules; inspect, fileno and to_i show
  # the three as the ruby command shows its standard streams (0, 1 and 2); reopen leads one
  # elsewhere until the next evaluation.
  class Console < IO
  end

  # Kernel#gets, where ARGF reads standard input, reads through $stdin's gets (the plug-in's
  # own), so that it keeps the console's line rules.
  module KernelInput
  end
  Kernel.prepend(KernelInput)

  # The stop of an evaluation that ran longer than its time limit: an Exception, not a
  # StandardError. SIGNAL, set by the plug-in, is the signal whose trap raises it.
  class TimeLimitExceeded < Exception
  end

  # What must not happen to the host process, and the moments that concern the console:
  # in the host process, calls that would replace it, detach it, run the rest of it twice or end
  # it on the spot are refused or end only the evaluation; in a child made by fork they do what
  # they always do. What started processes write to the console's streams is taken in when the
  # call that runs them returns, when they are waited for, and when the evaluation ends. From a
  # process started, a descriptor opened or native code loaded on, an evaluation needs the
  # process's standard streams led to the console.
  module HostProcess
    def exit!(status = false)
      return super unless ZorRuby.__send__(:host_process?)

      code = case status
             when true then 0
             when false then 1
             else Integer(status)
             end
      raise SystemExit.new(code, "exit")
    end

    def exec(*arguments, **options)
      return super unless ZorRuby.__send__(:host_process?)
      raise ArgumentError, "wrong number of arguments (given 0, expected 1+)" if arguments.empty?

      raise NotImplementedError, "exec would replace the host process"
    end

    def daemon(...)
      return super(...) unless ZorRuby.__send__(:host_process?)

      raise NotImplementedError, "daemon would detach the host process"
    end

    def fork(...)
      return super(...) unless ZorRuby.__send__(:host_process?)
      raise NotImplementedError, "fork without a block would run the rest of the host process twice" unless block_given?

      ZorRuby.__send__(:process_starting)
      ZorRuby.__send__(:forking_with_block) { super(...) }
    end

    # What every fork of Ruby's goes through (IO.popen("-") and open("|-") too): refused in the
    # host process, but for a fork whose child runs a block and ends.
    def _fork
      return super unless ZorRuby.__send__(:host_process?)
      raise NotImplementedError, "fork without a block would run the rest of the host process twice" unless ZorRuby.__send__(:forking_with_block?)

      super
    end

    def `(command)
      ZorRuby.__send__(:process_starting)
      super
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def system(*arguments, **options)
      ZorRuby.__send__(:process_starting)
      super(*ZorRuby.__send__(:standard_redirects, arguments), **ZorRuby.__send__(:standard_redirect, options))
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def popen(*arguments, **options, &block)
      ZorRuby.__send__(:process_starting)
      arguments = ZorRuby.__send__(:standard_redirects, arguments)
      options = ZorRuby.__send__(:standard_redirect, options)
      return super(*arguments, **options) unless block

      ZorRuby.__send__(:forking_with_block) { super(*arguments, **options, &block) }
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def spawn(*arguments, **options)
      ZorRuby.__send__(:process_starting)
      super(*ZorRuby.__send__(:standard_redirects, arguments), **ZorRuby.__send__(:standard_redirect, options))
    end

    def wait(...)
      super(...)
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def wait2(...)
      super(...)
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def waitpid(...)
      super(...)
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def waitpid2(...)
      super(...)
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def waitall(...)
      super(...)
    ensure
      ZorRuby.__send__(:collect_output)
    end

    def pipe(...)
      ZorRuby.__send__(:descriptor_opened, nil)
      super(...)
    end

    def open(*arguments, **options, &block)
      name = arguments.first
      ZorRuby.__send__(:process_starting) if name.is_a?(String) && name.start_with?("|")
      return super(*arguments, **options) unless block

      ZorRuby.__send__(:forking_with_block) { super(*arguments, **options, &block) }
    end

    def initialize(descriptor, *arguments, **options, &block)
      ZorRuby.__send__(:descriptor_opened, descriptor) if descriptor.is_a?(Integer)
      standard = ZorRuby.__send__(:standard_device, descriptor)
      ZorRuby.__send__(:standard_device_opening) if standard
      super(descriptor, *arguments, **options, &block)
      ZorRuby.__send__(:standard_device_opened) if standard
      ZorRuby.__send__(:stream_opened, self)
    end

    # IO.for_fd initializes its IO without calling initialize.
    def for_fd(descriptor, *arguments, **options)
      ZorRuby.__send__(:descriptor_opened, descriptor) if descriptor.is_a?(Integer)
      io = super
      ZorRuby.__send__(:stream_opened, io)
      io
    end

    # A Ractor's standard streams are objects of its own on the process's descriptors.
    def new(...)
      ZorRuby.__send__(:descriptor_opened, 1) if self == Ractor
      super(...)
    end

    # A TracePoint enabled for good (without a block) is disabled when the evaluation ends;
    # recorded before it is enabled, whose hook may raise at the next call.
    def enable(*arguments, **options, &block)
      ZorRuby.__send__(:tracepoint_enabled, self) unless block
      super
    end

    def trace(*events, &block)
      tracepoint = new(*events, &block)
      tracepoint.enable
      tracepoint
    end

    def require(path)
      loaded = $LOADED_FEATURES.size
      super
    ensure
      ZorRuby.__send__(:features_loaded, loaded)
    end

    def require_in_place(path)
      loaded = $LOADED_FEATURES.size
      zorruby_original_require(path)
    ensure
      ZorRuby.__send__(:features_loaded, loaded)
    end

    # Signal.trap and Kernel#trap refuse the signal that stops evaluations. A signal trapped
    # has the interpreter's disposition until the evaluation ends, then the host's again.
    # The plug-in's trap_signal reads the signal as Ruby's own trap does (to_str called once) and
    # answers what Ruby then reads without calling anything.
    def trap(signal, *rest, &block)
      signal = ZorRuby.__send__(:trap_signal, signal)
      number = signal.is_a?(Integer) ? signal : Signal.list[signal.delete_prefix("SIG")]
      ZorRuby.__send__(:lend_signal, number) if number&.positive? && ZorRuby.__send__(:host_process?)
      super(signal, *rest, &block)
    end

    # A signal sent to the host process itself reaches the evaluation as it reaches a program
    # under the ruby command: a SignalException, or nothing for one the interpreter ignores.
    # One that would end or stop the host is refused.
    def kill(signal, *pids)
      return super unless ZorRuby.__send__(:host_process?)

      number = case signal
               when Integer then signal.abs
               else Signal.list[signal.to_s.delete_prefix("-").delete_prefix("SIG")]
               end
      own = [Process.pid, 0, -1]
      own << -Process.getpgrp if Process.respond_to?(:getpgrp)
      if number&.positive? && pids.any? { |pid| own.include?(pid) }
        if number == ZorRuby::TimeLimitExceeded::SIGNAL
          raise ArgumentError, "SIG#{Signal.signame(number)} is reserved: it stops evaluations that run out of time"
        end
        unless ZorRuby.__send__(:lend_signal, number)
          raise NotImplementedError, "SIG#{Signal.signame(number)} would end or stop the host process"
        end
      end

      super
    end
  end

  # A console stream named as a descriptor of a started program (a key of its options, or the
  # second of [:child, io]) stands for the standard one of its number, as STDOUT stands for
  # descriptor 1 under the ruby command; the console's own descriptors are others. The options
  # are a Hash among the arguments, in IO.popen's command Array, or the keywords.
  def self.standard_redirects(arguments)
    arguments.map do |argument|
      case argument
      when Hash then standard_redirect(argument)
      when Array then argument.map { |part| part.is_a?(Hash) ? standard_redirect(part) : part }
      else argument
      end
    end
  end
  private_class_method :standard_redirects

  def self.standard_redirect(options)
    return options unless options.any? { |key, value| key.is_a?(IO) || key.is_a?(Array) || value.is_a?(Array) }

    name = ->(io) { (io.is_a?(IO) && __send__(:standard_stream, io)) || io }
    options.to_h do |key, value|
      key = key.is_a?(Array) ? key.map(&name) : name.(key)
      value = [value[0], name.(value[1])] if value.is_a?(Array) && value.size == 2 && value[0] == :child
      [key, value]
    end
  end
  private_class_method :standard_redirect

  # While the block runs, a fork's child runs a block of its own and ends.
  def self.forking_with_block
    outer = @forking_with_block
    @forking_with_block = true
    yield
  ensure
    @forking_with_block = outer
  end
  private_class_method :forking_with_block

  def self.forking_with_block? = @forking_with_block == true
  private_class_method :forking_with_block?

  # Prepends to `target` a module of the named methods of HostProcess, once.
  def self.guard(target, names, visibility)
    @guards ||= {}
    @guards[[target, names]] ||= Module.new.tap do |guards|
      names.each do |name|
        guards.define_method(name, HostProcess.instance_method(name))
        guards.__send__(visibility, name)
      end
      target.prepend(guards)
    end
  end
  private_class_method :guard

  # Module functions are private instance methods and public singleton methods.
  kernel = %i[exit! exec fork system ` spawn open]
  process = %i[exit! exec fork daemon spawn wait wait2 waitpid waitpid2 waitall kill]
  process << :_fork if Process.respond_to?(:_fork, true)
  guard Kernel, kernel, :private
  guard Kernel.singleton_class, kernel + %i[require], :public
  guard Process, process, :private
  guard Process.singleton_class, process, :public
  guard IO.singleton_class, %i[popen pipe for_fd], :public
  guard IO, %i[initialize], :private
  guard File, %i[initialize], :private
  guard TracePoint, %i[enable], :public
  guard TracePoint.singleton_class, %i[trace], :public
  guard Ractor.singleton_class, %i[new], :public if defined?(Ractor)

  # Whether a path names the process's standard output or error, which lead to the console
  # while an evaluation runs.
  STANDARD_DEVICES = %w[/dev/stdout /dev/stderr /dev/fd/1 /dev/fd/2 /proc/self/fd/1 /proc/self/fd/2].freeze
  def self.standard_device(path)
    path = path.to_path if path.respond_to?(:to_path) && !path.is_a?(String)
    path.is_a?(String) && STANDARD_DEVICES.include?(path)
  end
  private_class_method :standard_device

  # The streams Ruby code opened on files and descriptors, whose buffered writes reach them when
  # each evaluation ends, so that nothing written is lost when the host ends (the interpreter
  # itself never does). Weakly held: a stream the code dropped is still collected, and closed.
  def self.stream_opened(io)
    return if io.is_a?(Console) || !__send__(:streams_opened)

    (@streams ||= ObjectSpace::WeakMap.new)[io] = true
  end
  private_class_method :stream_opened

  # Answers whether any of them is still open; those closed are forgotten (a new map: Ruby 3.1's
  # has no delete).
  def self.flush_streams
    return false unless @streams

    open = @streams.keys.reject(&:closed?)
    @streams = ObjectSpace::WeakMap.new
    open.each do |io|
      @streams[io] = true
      io.flush
    rescue IOError, SystemCallError
      nil
    end
    !open.empty?
  end
  private_class_method :flush_streams

  # Kernel#require itself is wrapped in place, as RubyGems wraps it, not guarded by a prepended
  # module: a program that aliases and redefines require (to trace what is loaded, say) then
  # calls and is called as under the ruby command. A guard's super would keep calling the
  # method the program replaced.
  unless Kernel.private_method_defined?(:zorruby_original_require)
    Kernel.module_eval do
      alias_method :zorruby_original_require, :require
      private :zorruby_original_require
      define_method(:require, HostProcess.instance_method(:require_in_place))
      private :require
    end
  end

  # Reserves the stop's signal once its trap is in place: called by the plug-in.
  def self.reserve_stop_signal
    guard Signal.singleton_class, %i[trap], :public
    guard Kernel, %i[trap], :private
    guard Kernel.singleton_class, %i[trap], :public
  end
  private_class_method :reserve_stop_signal

  # Native code may write anywhere: that of gems and other libraries, fiddle's calls and pty's
  # processes; sockets may break like pipes. The interpreter's own extensions do neither.
  def self.features_loaded(before)
    $LOADED_FEATURES[before..].each do |feature|
      next unless feature.match?(/\.(so|dll|bundle)\z/)

      name = File.basename(feature, ".*")
      guard_continuations if name == "continuation"
      if name == "socket"
        __send__(:sockets_loaded)
      elsif %w[fiddle pty].include?(name) || !feature.start_with?(RbConfig::CONFIG["rubyarchdir"])
        __send__(:native_code_loaded)
      end
    end
    nil
  end
  private_class_method :features_loaded

  # A continuation leads back into the evaluation that made it. Called in another (a later one,
  # or one nested in it through the host), it would leap into frames that have ended or past
  # the host's own, so it is refused there.
  module ContinuationMaker
    def callcc
      evaluation = ZorRuby.__send__(:evaluation_serial)
      super do |continuation|
        continuation.instance_variable_set(:@zorruby_evaluation, evaluation)
        yield continuation
      end
    end
  end

  module ContinuationCall
    def call(*values)
      unless instance_variable_get(:@zorruby_evaluation) == ZorRuby.__send__(:evaluation_serial)
        raise "continuation called in another evaluation than the one that made it"
      end

      super
    end

    def [](*values)
      call(*values)
    end
  end

  def self.guard_continuations
    Kernel.prepend(ContinuationMaker)
    Kernel.singleton_class.prepend(ContinuationMaker)
    Continuation.prepend(ContinuationCall)
  end
  private_class_method :guard_continuations

  # From Ruby 3.2 on, an error's report (its detailed message, which is not its message) shows
  # the failing code as the ruby command does for a file, where the evaluated code's lines are
  # kept.
  RubyVM.keep_script_lines = true if Exception.method_defined?(:detailed_message)

  # What the ruby command prints on standard error for an exception that ends a program, for
  # the console of an evaluation that `error` ended: its full message and class, and the frames
  # of the evaluated code from where it was raised down to the top of the program (named
  # `file`), without the plug-in's own. nil for an exit, which ruby reports with nothing. An
  # error raised before the code ran (a syntax error) has no frames of it.
  def self.error_report(error, file)
    return if error.is_a?(SystemExit)
    # A program ended by a signal gets no report, but for a segmentation fault and subclasses.
    return if error.instance_of?(SignalException) && error.signo != Signal.list["SEGV"]

    lines = error.backtrace || []
    top = lines.index { |line| line.match?(/\A#{Regexp.escape(file)}:\d+:in [`']<main>'\z/) }
    lines = top ? lines[0..top].reject { |line| line.start_with?("zorRuby/") } : []
    return message_with_class(error).chomp + "\n" if lines.empty?

    report = error.dup
    report.set_backtrace(lines)
    report.full_message(highlight: false, order: :top)
  end
  private_class_method :error_report

  # Ruby 3.1 cannot find the top level of a program run by eval, so a return meant for it (one
  # in the program's own top-level code or its blocks) raises LocalJumpError there; from 3.2
  # on it arrives as a return. Either way it ends the evaluation, as it ends a program.
  def self.top_level_return?(error, file)
    return false unless RUBY_VERSION < "3.2" && error.is_a?(LocalJumpError) && error.reason == :return

    location = error.backtrace_locations&.first
    !location.nil? && location.path == file && location.label.match?(/(\A| in )<main>\z/)
  end
  private_class_method :top_level_return?

  # The message with the class after its first line, as a report shows it.
  def self.message_with_class(error)
    return error.detailed_message(highlight: false) if error.respond_to?(:detailed_message)

    first, rest = error.message.split("\n", 2)
    ["#{first} (#{error.class})", rest].compact.join("\n")
  end
  private_class_method :message_with_class

  # The threads an evaluation starts are recorded, so that those of one that ran out of time
  # can be ended with it: the plug-in's own new, start and fork, written in C so that a
  # TracePoint sees no line of them.
  module ThreadRecord
  end
  Thread.singleton_class.prepend(ThreadRecord)
end
