#!/usr/bin/env bash
# norvane-install-service in a temporary tree (NORVANE_SERVICE_TEST_ROOT):
# etc/passwd, etc/systemd/system and a recording bin/systemctl; nothing
# outside the tree is touched. Each case runs the helper with a PKEXEC_UID
# and checks its status, what it says, the drop-in and the systemctl calls.
# usage: install_service_test.sh HELPER
set -euo pipefail
helper=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The user the service is installed for: one whose home this test can own.
if [ "$(id -u)" -eq 0 ]; then user_uid=4242; else user_uid=$(id -u); fi
other_uid=$((user_uid + 1))

fresh_tree() {
  rm -rf "$work/root"
  mkdir -p "$work/root/etc/systemd/system" "$work/root/bin" "$work/root/home/mia" "$work/root/home/shared"
  [ "$(id -u)" -ne 0 ] || chown "$user_uid" "$work/root/home/mia"
  [ "$(id -u)" -ne 0 ] || chown "$other_uid" "$work/root/home/shared"
  home=$work/root/home/mia
  cat >"$work/root/etc/passwd" <<EOF
root:x:0:0:root:/root:/bin/bash
mia:x:$user_uid:$user_uid:Mia:$home:/bin/bash
shared:x:$((user_uid + 2)):100:Shared:$work/root/home/shared:/bin/bash
odd:x:$((user_uid + 3)):100:Odd:$work/root/home/with blank:/bin/bash
relative:x:$((user_uid + 4)):100:Rel:home/mia:/bin/bash
gone:x:$((user_uid + 5)):100:Gone:$work/root/home/nobody-here:/bin/bash
EOF
  cat >"$work/root/bin/systemctl" <<'EOF'
#!/bin/sh
echo "$*" >>"$NORVANE_SERVICE_TEST_ROOT/systemctl.calls"
case " ${FAKE_SYSTEMCTL_FAIL:-} " in *" $1 "*) echo "Failed to $1: fake failure" >&2; exit 1;; esac
EOF
  chmod 755 "$work/root/bin/systemctl"
}
units() { echo "$work/root/etc/systemd/system"; }
dropin() { echo "$(units)/nrvn-server.service.d/norvane-user.conf"; }

run_helper() {  # PKEXEC_UID (or "-" for none), then arguments
  local uid=$1; shift
  local env=(env -i PATH=/usr/bin:/bin NORVANE_SERVICE_TEST_ROOT="$work/root" HOME=/tmp/chosen-by-the-user
             FAKE_SYSTEMCTL_FAIL="${FAKE_SYSTEMCTL_FAIL:-}")
  [ "$uid" = - ] || env+=(PKEXEC_UID="$uid")
  set +e
  "${env[@]}" "$helper" "$@" >"$work/out" 2>"$work/err"
  status=$?
  set -e
}
check() {  # case, condition text, command...
  local name=$1 what=$2; shift 2
  if ! "$@"; then
    echo "FAIL [$name]: $what (status $status, stderr: $(cat "$work/err"))" >&2
    failures=$((failures + 1))
  fi
}
calls() { cat "$work/root/systemctl.calls" 2>/dev/null | tr '\n' ';'; }

expected_dropin() {
  cat <<EOF
# Written by norvane-install-service when mia (uid $user_uid) installed the
# Norvane service from norvane-desktop; the next user who does so replaces
# this file. Put your own settings in another file of this directory.
[Service]
Environment=NRVN_USER_ID=$user_uid
Environment=HOME=$home
ReadWritePaths=-$home/.norvane
EOF
}

# --- installing for a user -----------------------------------------------------
fresh_tree
run_helper "$user_uid"
check install "installs" [ "$status" -eq 0 ]
check install "the drop-in names the user's id and passwd home" \
  diff -u <(expected_dropin) "$(dropin)"
check install "the drop-in is 644" [ "$(stat -c %a "$(dropin)")" = 644 ]
check install "reload, then enable" [ "$(calls)" = "daemon-reload;enable nrvn-server;" ]
check install "no file left beside it" [ "$(ls -A "$(dirname "$(dropin)")")" = norvane-user.conf ]

# The administrator's own files stay; an older application-written unit goes.
fresh_tree
mkdir -p "$(units)/nrvn-server.service.d"
printf '[Service]\nNice=5\n' >"$(units)/nrvn-server.service.d/admin.conf"
printf '[Unit]\nDescription=Norvane Server\nAfter=network.target\n\n[Service]\nType=simple\nEnvironment="HOME=/home/x"\nExecStart=/usr/lib/norvane/nrvn-server\n' \
  >"$(units)/nrvn-server.service"
run_helper "$user_uid"
check replace "installs" [ "$status" -eq 0 ]
check replace "the older unit is removed" [ ! -e "$(units)/nrvn-server.service" ]
check replace "the administrator's drop-in is kept" \
  [ "$(cat "$(units)/nrvn-server.service.d/admin.conf")" = "$(printf '[Service]\nNice=5')" ]

fresh_tree
printf '[Unit]\nDescription=Our own power server\n\n[Service]\nExecStart=/opt/x\n' >"$(units)/nrvn-server.service"
cp "$(units)/nrvn-server.service" "$work/admin-unit"
run_helper "$user_uid"
check admin-unit "installs" [ "$status" -eq 0 ]
check admin-unit "the administrator's unit is kept" cmp -s "$work/admin-unit" "$(units)/nrvn-server.service"

# A second user replaces the first one's drop-in; an earlier one is overwritten whole.
fresh_tree
mkdir -p "$(units)/nrvn-server.service.d"
printf 'stale\n' >"$(dropin)"
run_helper "$user_uid"
check overwrite "the drop-in is written anew" diff -u <(expected_dropin) "$(dropin)"

# --- refusals: nothing written, systemd not asked --------------------------------
refusals=(
  # PKEXEC_UID | arguments | status | message
  "-||2|run it through pkexec"
  "abc||2|run it through pkexec"
  "$user_uid|/tmp/chosen-by-the-user/unit|2|takes no arguments"
  "0||3|not for root"
  "99999||3|user 99999 has no passwd entry"
  "$((user_uid + 2))||3|belongs to user"
  "$((user_uid + 3))||3|holds characters the service cannot be given"
  "$((user_uid + 4))||3|is not an absolute path"
  "$((user_uid + 5))||3|is not a directory"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r uid args want message <<<"$row"
  fresh_tree
  if [ -n "$args" ]; then run_helper "$uid" "$args"; else run_helper "$uid"; fi
  name="uid=$uid${args:+ $args}"
  check "$name" "exit status $want" [ "$status" -eq "$want" ]
  check "$name" "says \"$message\"" grep -q "$message" "$work/err"
  check "$name" "writes no drop-in" [ ! -e "$(units)/nrvn-server.service.d" ]
  check "$name" "does not ask systemd" [ -z "$(calls)" ]
done

# --- systemd fails: reported, the next step not taken -----------------------------
for row in "daemon-reload|daemon-reload;" "enable|daemon-reload;enable nrvn-server;"; do
  IFS='|' read -r failing want_calls <<<"$row"
  fresh_tree
  FAKE_SYSTEMCTL_FAIL=$failing run_helper "$user_uid"
  check "$failing fails" "exit status 4" [ "$status" -eq 4 ]
  check "$failing fails" "systemd's message" grep -q "Failed to $failing: fake failure" "$work/err"
  check "$failing fails" "calls $want_calls" [ "$(calls)" = "$want_calls" ]
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
