#!/usr/bin/env bash
# The application's folders are layered: main, shell/ (start-up, windows, the
# service registration, error views) and presentation/ (the views) are the
# top; core/, config/, models/, services/ and bloc/ lie below it and include
# nothing of it, and core/ (what every service may use) includes no service
# of the application's and no bloc.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
offending() {  # pattern folders...
  local pattern=$1; shift
  grep -rnE "^#include \"($pattern)" "$@" || true
}
for check in "shell/|presentation/:core config models services bloc" "bloc/:core"; do
  pattern=${check%%:*} folders=${check#*:}
  # shellcheck disable=SC2086
  found=$(offending "$pattern" $folders)
  if [ -n "$found" ]; then
    echo "included from below: $found"
    status=1
  fi
done
# The application's own services (foundation's, such as services/logger_service.h, are below everything).
for header in services/*.h; do
  found=$(grep -rn "^#include \"$header\"" core || true)
  [ -z "$found" ] || { echo "core/ uses a service: $found"; status=1; }
done
exit $status
