#!/usr/bin/env bash
# The checked builds, run after the plain tests by `make test`:
#   1. the unit, renderer, delivery and concurrency tests built with AddressSanitizer and
#      UndefinedBehaviorSanitizer (clang); the allocation-counting binary is left out, since it
#      replaces the allocator the sanitizer needs, and so is the host check, which builds and
#      loads the plug-in bundles rather than the shared code;
#   2. each libFuzzer target for FUZZ_SECONDS (default 60) from its seed corpus;
#   3. the concurrency test built with ThreadSanitizer.
# Any sanitizer report, fuzz crash or failing test fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
asan_dir="${ASAN_BUILD_DIR:-build-asan}"
tsan_dir="${TSAN_BUILD_DIR:-build-tsan}"
suppressions="$PWD/tests/sanitizers"

configure() {
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTAVIRO_BUILD_BENCHMARKS=OFF "${@:2}" >/dev/null
}

echo "check: building with AddressSanitizer and UndefinedBehaviorSanitizer"
configure "$asan_dir" -DTAVIRO_SANITIZE=address,undefined -DTAVIRO_BUILD_FUZZERS=ON
cmake --build "$asan_dir" --parallel "$jobs" \
    --target taviro_tests taviro_render_tests taviro_delivery_tests taviro_concurrency_tests taviro_state_fuzzer \
    taviro_announcement_fuzzer

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for binary in taviro_tests taviro_render_tests taviro_delivery_tests taviro_concurrency_tests; do
    echo "check: $binary under AddressSanitizer and UndefinedBehaviorSanitizer"
    xvfb-run -a "$asan_dir/tests/$binary" --gtest_brief=1
done

for target in state announcement; do
    echo "check: fuzzing $target for $fuzz_seconds s"
    corpus="$(mktemp -d)"
    trap 'rm -rf "$corpus"' EXIT
    # A crashing input is kept as $asan_dir/fuzz-crash-..., to run the target on it again.
    "$asan_dir/tests/taviro_${target}_fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$asan_dir/fuzz-" -print_final_stats=1 "$corpus" "tests/fuzz/${target}_corpus" 2>&1 |
        tail -n 12
    rm -rf "$corpus"
    trap - EXIT
done

echo "check: building with ThreadSanitizer"
configure "$tsan_dir" -DTAVIRO_SANITIZE=thread
cmake --build "$tsan_dir" --parallel "$jobs" --target taviro_concurrency_tests
echo "check: taviro_concurrency_tests under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp" \
    xvfb-run -a "$tsan_dir/tests/taviro_concurrency_tests" --gtest_brief=1
echo "check: all clean"
