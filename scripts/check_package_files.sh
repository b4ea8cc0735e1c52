#!/usr/bin/env bash
# Checks the files a Norvane package carries for the distribution's tools, wherever they are: in an unpacked
# package (scripts/check_packages.sh) or in the source and build trees (the packaging_files test).
#   --man FILE        a manual page (plain or gzipped): man renders it without a warning
#   --metainfo FILE   the AppStream entry: appstreamcli validates it (--no-net: the vendor's web site is not
#                     reachable from build machines) and its launchable is the launcher entry given with
#   --desktop FILE    the launcher entry
#   --ufw FILE        the ufw application profile: one profile with the default port
#   --firewalld FILE  the firewalld service: the default port
# Each option may be given more than once. Exits 1 when a check fails.
set -euo pipefail

# The port phones reach when nobody chose another one.
default_port=8081

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

check_man() {
  local file=$1 warnings
  [ -f "$file" ] || { fail "no manual page $file"; return; }
  # man prints groff's warnings on stderr and renders the page on stdout.
  warnings=$(MANWIDTH=80 LC_ALL=C man --warnings -l "$file" 2>&1 >/dev/null) \
    || fail "$file: man cannot render it"
  [ -z "$warnings" ] || fail "$file: man warns: $warnings"
  local sections
  sections=$(MANWIDTH=80 LC_ALL=C man -l "$file" 2>/dev/null | grep -E '^[A-Z][A-Z ]+$' | tr '\n' ',')
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT 'EXIT STATUS' PROTOCOL; do
    [[ ,$sections == *,$section,* ]] || fail "$file: no $section section"
  done
}

desktop_files=()
check_metainfo() {
  local file=$1
  [ -f "$file" ] || { fail "no AppStream entry $file"; return; }
  appstreamcli validate --no-net --pedantic "$file" || fail "$file: appstreamcli validate rejects it"
  local id launchable
  id=$(xmllint --xpath 'string(/component/id)' "$file")
  [ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "$file: the file name does not match the id $id"
  launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$file")
  local found=
  for desktop in "${desktop_files[@]}"; do [ "$(basename "$desktop")" = "$launchable" ] && found=1; done
  [ -n "$found" ] || fail "$file: launchable '$launchable' is not the launcher entry (${desktop_files[*]})"
  xmllint --xpath '/component/screenshots/screenshot[@type="default"]/image/text()' "$file" >/dev/null 2>&1 \
    || fail "$file: no default screenshot"
}

check_ufw() {
  local file=$1
  [ -f "$file" ] || { fail "no ufw profile $file"; return; }
  # ufw reads its profiles with Python's configparser: every section is a profile with these three keys.
  python3 - "$file" "$default_port" <<'PY' || fail "$file: not a ufw profile for port $default_port/tcp"
import configparser, sys
parser = configparser.RawConfigParser()
parser.read(sys.argv[1], encoding="utf-8")
assert parser.sections() == ["Norvane"], parser.sections()
profile = parser["Norvane"]
assert profile.get("title") and profile.get("description"), "title and description are needed"
assert profile["ports"] == sys.argv[2] + "/tcp", profile["ports"]
PY
}

check_firewalld() {
  local file=$1
  [ -f "$file" ] || { fail "no firewalld service $file"; return; }
  xmllint --noout "$file" || { fail "$file: not well-formed XML"; return; }
  local ports
  ports=$(xmllint --xpath 'concat(count(/service/port), " ", /service/port/@port, "/", /service/port/@protocol)' "$file")
  [ "$ports" = "1 $default_port/tcp" ] || fail "$file: ports are '$ports', not one $default_port/tcp"
  [ -n "$(xmllint --xpath 'string(/service/short)' "$file")" ] || fail "$file: no short name"
}

mans=() metainfos=() ufws=() firewallds=()
while [ $# -gt 0 ]; do
  case $1 in
    --man) mans+=("$2") ;;
    --metainfo) metainfos+=("$2") ;;
    --desktop) desktop_files+=("$2") ;;
    --ufw) ufws+=("$2") ;;
    --firewalld) firewallds+=("$2") ;;
    *) echo "usage: $0 [--man|--metainfo|--desktop|--ufw|--firewalld FILE]..." >&2; exit 2 ;;
  esac
  shift 2
done
for f in "${mans[@]}"; do check_man "$f"; done
for f in "${metainfos[@]}"; do check_metainfo "$f"; done
for f in "${ufws[@]}"; do check_ufw "$f"; done
for f in "${firewallds[@]}"; do check_firewalld "$f"; done
[ "$failures" -eq 0 ] || exit 1
