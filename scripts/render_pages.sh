#!/usr/bin/env bash
# Renders the application's views offscreen to PNG, with sample data, into a
# directory (default build/pages): the server page in every server status (a
# failed start retried or not) and both themes, every popup and dialog (and the
# prompt for a refused phone) in both themes and four languages, and the
# Wake-on-LAN badge (tooltip open) and the firewall note in two languages.
# Expects a build (scripts/build.sh).
#   scripts/render_pages.sh [directory]
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/pages}
preview=build/apps/desktop/tests/page_preview
[ -x "$preview" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
mkdir -p "$out"

render() {
  local name=$1
  shift
  QT_QPA_PLATFORM=offscreen "$preview" "$@" --out "$out/$name.png" 2>/dev/null
  echo "$out/$name.png"
}

for theme in light dark; do
  for status in stopped starting running stopping error failed retry-attempt; do
    render "page-$status-$theme" --status "$status" --theme "$theme"
  done
  for locale in en ru hi zh; do
    for view in settings settings-login-failed mobile-app close close-standalone close-unmanaged close-stopped \
                migration translation-error update no-updates update-failed update-unreadable trusted-phones; do
      render "$view-$locale-$theme" --show "$view" --standalone --locale "$locale" --theme "$theme" --crop
    done
    render "trust-prompt-$locale-$theme" --show trust-prompt --status running --locale "$locale" --theme "$theme"
  done
done
for theme in light dark; do
  for locale in en ru; do
    render "wol-on-firewall-allowing-$locale-$theme" --status running --wol on --wol-tooltip --firewall allowing \
      --locale "$locale" --theme "$theme"
    render "wol-off-firewall-ufw-$locale-$theme" --status running --wol off --wol-tooltip --firewall ufw \
      --locale "$locale" --theme "$theme"
    render "wol-unsupported-firewall-failed-$locale-$theme" --status stopped --wol unsupported --wol-tooltip \
      --firewall failed --locale "$locale" --theme "$theme"
  done
done
