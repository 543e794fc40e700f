#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; then
# builds the same tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs them all again there.
# Exits non-zero on any failure, a sanitizer finding included.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900

bash "$root/scripts/build.sh" build-asan -DZANTER_SANITIZE=ON
cd "$root/build-asan"
# The first finding ends the program with an error; programs started by the
# tests (the stand-in, the real program) inherit these settings.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900
# A program that a test starts and stops (the stand-in) reports a finding
# only in the test's output, which the test itself does not read.
if grep -E '^==[0-9]+==ERROR: [A-Za-z]+Sanitizer|: runtime error: ' \
  Testing/Temporary/LastTest.log; then
  echo "Sanitizer findings in the output of the tests above." >&2
  exit 1
fi
