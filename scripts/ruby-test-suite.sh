#!/usr/bin/env bash
# Runs CRuby's own test files twice, once with the `ruby` command and once inside the plug-in
# (`zorhost run`), and tells for each file whether the test runner's summary line
# ("N tests, N assertions, N failures, N errors, N skips") is the same both ways.
#
#   scripts/ruby-test-suite.sh ZORHOST RUBY RUBY-SOURCE [TEST...]
#
#   ZORHOST      the demo host to use (zorRuby.nbr lies beside it)
#   RUBY         the ruby command of the same Ruby the plug-in embeds
#   RUBY-SOURCE  an unpacked source tree of that Ruby (its test/ and tool/ folders are used;
#                the tests may write into it, so give it a copy)
#   TEST...      test files or folders, relative to RUBY-SOURCE; a folder stands for the test
#                files the runner would find in it (test_*.rb, *_test.rb). Default: every
#                test/ruby/test_*.rb and the library tests named in DEFAULT_LIBRARY_TESTS below.
#
# Example:
#   scripts/ruby-test-suite.sh build/zorhost /usr/bin/ruby3.1 /tmp/ruby-src test/ruby/test_io.rb
#
# Both runs of a file use the same runner (test/runner.rb, as `make test-all` does), seed (for
# the order of the tests, and srand for tests that call rand), options, environment, working
# folder (RUBY-SOURCE), standard input (/dev/null) and stack limit. As zorhost takes no
# arguments for ARGV, each file gets a small Ruby file that sets ARGV and $0 and loads the
# runner; both runs load that same file. The plug-in evaluates it under the name "eval"; the
# runner's `exit` ends only the evaluation.
#
# Output: one line per file: the file; how each run ended (its summary line, or "timeout",
# "crash (signal N)", "no summary: its last line"); both counts of the descriptors the
# runner's leak checker reported, where they differ; SAME, DIFFERENT, or "DIFFERENT (assertions
# only)" where nothing but the number of assertions differs. Under a DIFFERENT line, the
# failures, errors and skips that only one run reported, and where both runs ended with a
# summary, the tests whose number of assertions differs (at most 20). At the end the totals. The exit
# status is 0 when every file was the same, 1 when one differed, 2 on a usage error.
#
# Settings from the environment:
#   RUBY_TEST_SUITE_LOGS     folder for the logs (default: a new folder under /tmp); per file
#                            FILE.ruby.log, FILE.zorhost.log and FILE.wrapper.rb, FILE being
#                            the test's path with "/" replaced by "__"
#   RUBY_TEST_SUITE_SEED     the runner's --seed (default 12345)
#   RUBY_TEST_SUITE_TIMEOUT  seconds per file and run (default 600); zorhost's evaluation gets
#                            a time limit 15 seconds shorter, so that its console is still shown
#   RUBY_TEST_SUITE_STACK_KB the stack limit (ulimit -s) for both runs (default 8192)
#   RUBY_TEST_SUITE_LOCALE   LC_ALL for both runs (default C.UTF-8; the plug-in's texts are UTF-8)
#   RUBY_TEST_SUITE_OPTIONS  more runner options, separated by spaces (default none)
# No network access is needed.
set -euo pipefail

DEFAULT_LIBRARY_TESTS=(
    test/json test/stringio test/strscan test/io/console test/io/wait test/io/nonblock
    test/fiber test/test_open3.rb test/test_pty.rb test/test_tempfile.rb test/test_timeout.rb
    test/test_tmpdir.rb test/etc test/fileutils test/logger test/test_pp.rb test/zlib
    test/objspace test/coverage test/monitor test/ripper
)

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&2
    exit 2
}

[ $# -ge 3 ] || usage
case "$1" in -h | --help) usage ;; esac

zorhost=$(realpath -e "$1") || usage
ruby_command=$(command -v "$2") || { echo "no ruby command: $2" >&2; exit 2; }
ruby_command=$(realpath -e "$ruby_command")
source_dir=$(realpath -e "$3") || usage
shift 3
runner="$source_dir/test/runner.rb"
[ -x "$zorhost" ] || { echo "not a program: $zorhost" >&2; exit 2; }
[ -f "$runner" ] || { echo "no test runner: $runner" >&2; exit 2; }

seed=${RUBY_TEST_SUITE_SEED:-12345}
timeout_seconds=${RUBY_TEST_SUITE_TIMEOUT:-600}
time_limit=$((timeout_seconds > 30 ? timeout_seconds - 15 : timeout_seconds))
stack_kb=${RUBY_TEST_SUITE_STACK_KB:-8192}
logs=${RUBY_TEST_SUITE_LOGS:-}
if [ -z "$logs" ]; then
    logs=$(mktemp -d /tmp/ruby-test-suite.XXXXXX)
else
    mkdir -p "$logs"
    logs=$(realpath -e "$logs")
fi

# The same surroundings for both runs.
ulimit -s "$stack_kb"
export LC_ALL=${RUBY_TEST_SUITE_LOCALE:-C.UTF-8}
export RUBY="$ruby_command" # the ruby that tests start as a child (EnvUtil.rubybin)
unset RUBYOPT RUBYLIB

cd "$source_dir"

# The test files: a folder stands for the runner's test files in it.
requested=("$@")
if [ ${#requested[@]} -eq 0 ]; then
    requested=(test/ruby/test_*.rb)
    for test in "${DEFAULT_LIBRARY_TESTS[@]}"; do
        [ -e "$test" ] && requested+=("$test")
    done
fi
files=()
for test in "${requested[@]}"; do
    test=${test#./}
    test=${test%/}
    if [ -d "$test" ]; then
        while IFS= read -r found; do files+=("$found"); done < <(
            find "$test" -type f \( -name 'test_*.rb' -o -name '*_test.rb' \) | LC_ALL=C sort)
    elif [ -f "$test" ]; then
        files+=("$test")
    else
        echo "no such test file or folder in $source_dir: $test" >&2
        exit 2
    fi
done

# --most-asserted lists every test with its number of assertions, for the comparison below.
options=("--seed=$seed" -v --tty=no --color=never "--name=!/memory_leak/" --most-asserted=1000000)
[ -d test/.excludes ] && options+=("--excludes-dir=$source_dir/test/.excludes")
if [ -n "${RUBY_TEST_SUITE_OPTIONS:-}" ]; then
    read -r -a more <<<"$RUBY_TEST_SUITE_OPTIONS"
    options+=("${more[@]}")
fi

# A Ruby string literal of $1.
ruby_string() {
    local text=${1//\\/\\\\}
    printf "'%s'" "${text//\'/\\\'}"
}

# The wrapper for one test file: ARGV and $0 as `ruby test/runner.rb OPTIONS FILE` has them.
write_wrapper() {
    local file=$1 wrapper=$2 argument list=""
    for argument in "${options[@]}" "$file"; do
        list+="${list:+, }$(ruby_string "$argument")"
    done
    {
        echo "# ruby-test-suite.sh: runs $file with the runner of $source_dir"
        echo "srand($seed) # the same random numbers both ways for tests that call rand unseeded"
        echo "ARGV.replace([$list])"
        echo "\$0 = $(ruby_string "$runner")"
        echo "load \$0"
    } >"$wrapper"
}

# How a run ended, from its log and exit status.
outcome() {
    local log=$1 status=$2 summary
    summary=$(grep -aE '^[0-9]+ tests, [0-9]+ assertions, [0-9]+ failures, [0-9]+ errors, [0-9]+ skips' "$log" | tail -n 1 || true)
    if [ -n "$summary" ]; then
        echo "$summary"
    elif grep -aq 'The evaluation was stopped: it ran longer than its time limit' "$log"; then
        echo "timeout (time limit)"
    elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "timeout"
    elif [ "$status" -gt 128 ]; then
        echo "crash (signal $((status - 128)))"
    else
        local last
        last=$(grep -av '^[[:space:]]*$' "$log" | tail -n 1 | cut -c 1-100 || true)
        echo "no summary${last:+: $last}"
    fi
}

# The tests whose number of assertions differs between two logs (from --most-asserted's list),
# at most 20 of them.
assertion_changes() {
    awk '
        match($0, /^ *[0-9.]+sec\([0-9]+\): /) {
            count = substr($0, 1, RLENGTH); name = substr($0, RLENGTH + 1)
            sub(/^ *[0-9.]+sec\(/, "", count); sub(/\): $/, "", count)
            if (FILENAME == ARGV[1]) ruby[name] = count; else zorhost[name] = count
        }
        END {
            for (name in ruby)
                if (!(name in zorhost) || ruby[name] != zorhost[name])
                    printf "    assertions of %s: ruby %s, zorhost %s\n", name, ruby[name], (name in zorhost) ? zorhost[name] : "-"
            for (name in zorhost)
                if (!(name in ruby)) printf "    assertions of %s: ruby -, zorhost %s\n", name, zorhost[name]
        }' "$1" "$2" | LC_ALL=C sort | awk 'NR <= 20 { print } NR == 21 { print "    ..." }'
}

# A summary line without its number of assertions.
without_assertions() {
    sed -E 's/, [0-9]+ assertions,/,/' <<<"$1"
}

# How many descriptors the runner's leak checker reported.
leak_warnings() {
    grep -ac '^Leaked file descriptor' "$1" || true
}

# The failures, errors, timeouts and skips a log reports, one "KIND Class#test" a line.
reported() {
    awk '
        pending { name = $1; sub(/:$/, "", name); print kind " " name; pending = 0; next }
        /^ *[0-9]+\) (Failure|Error|Timeout|Skipped):/ {
            kind = $2; sub(/:$/, "", kind); pending = 1
            rest = $0; sub(/^ *[0-9]+\) [A-Za-z]+: */, "", rest)
            if (rest != "") { name = rest; sub(/[ :].*/, "", name); print kind " " name; pending = 0 }
        }
    ' "$1" | LC_ALL=C sort -u
}

echo "ruby:    $ruby_command ($("$ruby_command" -e 'print RUBY_DESCRIPTION'))"
echo "zorhost: $zorhost ($("$zorhost" eval 'RUBY_DESCRIPTION' 2>&1 | tail -n 1))"
echo "source:  $source_dir; seed $seed; ulimit -s $stack_kb; timeout ${timeout_seconds}s; logs: $logs"
echo "options: ${options[*]}"

same=0
different=0
assertions_only=0
different_files=()
for file in "${files[@]}"; do
    name=${file//\//__}
    wrapper="$logs/$name.wrapper.rb"
    write_wrapper "$file" "$wrapper"

    ruby_status=0
    timeout -k 10 "$timeout_seconds" "$ruby_command" "$wrapper" </dev/null >"$logs/$name.ruby.log" 2>&1 ||
        ruby_status=$?
    zorhost_status=0
    timeout -k 10 "$timeout_seconds" "$zorhost" --time-limit "$time_limit" run "$wrapper" \
        </dev/null >"$logs/$name.zorhost.log" 2>&1 || zorhost_status=$?

    ruby_outcome=$(outcome "$logs/$name.ruby.log" "$ruby_status")
    zorhost_outcome=$(outcome "$logs/$name.zorhost.log" "$zorhost_status")
    if [ "$ruby_outcome" = "$zorhost_outcome" ]; then
        verdict=SAME
        same=$((same + 1))
    else
        verdict=DIFFERENT
        # Only the number of assertions differs: tests that assert once per stack frame or
        # per loop round until a deadline do so.
        if [ "$(without_assertions "$ruby_outcome")" = "$(without_assertions "$zorhost_outcome")" ]; then
            verdict="DIFFERENT (assertions only)"
            assertions_only=$((assertions_only + 1))
        fi
        different=$((different + 1))
        different_files+=("$file")
    fi
    ruby_leaks=$(leak_warnings "$logs/$name.ruby.log")
    zorhost_leaks=$(leak_warnings "$logs/$name.zorhost.log")
    leaks=""
    [ "$ruby_leaks" = "$zorhost_leaks" ] || leaks=" | leaked descriptors reported: ruby $ruby_leaks, zorhost $zorhost_leaks"
    echo "$file | ruby: $ruby_outcome (exit $ruby_status) | zorhost: $zorhost_outcome (exit $zorhost_status)$leaks | $verdict"
    if [ "$verdict" != SAME ]; then
        LC_ALL=C comm -3 <(reported "$logs/$name.ruby.log") <(reported "$logs/$name.zorhost.log") |
            sed -e 's/^\t/    zorhost only: /' -e '/^    zorhost only: /!s/^/    ruby only:    /'
        if [[ $ruby_outcome == [0-9]* && $zorhost_outcome == [0-9]* ]]; then
            assertion_changes "$logs/$name.ruby.log" "$logs/$name.zorhost.log"
        fi
    fi
done

echo "total: ${#files[@]} files, $same SAME, $different DIFFERENT ($assertions_only of them in the number of assertions only)"
[ "$different" -eq 0 ] || echo "different: ${different_files[*]}"
echo "logs: $logs"
[ "$different" -eq 0 ]
