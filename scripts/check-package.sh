#!/usr/bin/env bash
# check-package.sh [--install] PACKAGE.deb
# Unpacks the Debian package into a scratch root and checks what it
# installs: its control fields, the programs (--version), the desktop entry,
# the software-centre entry, the manual pages, the help page and the bash
# completion, as desktop-file-validate, appstreamcli, man and
# bash-completion take them, its copyright file and changelog, and what
# lintian says of it: any error or warning fails, and so does a program
# built without Debian's hardening (lintian says that as information only).
# With --install (as root, on a machine without tilvex installed) it also
# installs the package with dpkg and removes it again, and checks that
# nothing of it is left.
set -euo pipefail
install=0
if [ "${1:-}" = --install ]; then
  install=1
  shift
fi
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.lintian"' EXIT
failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

# The control fields: dpkg-shlibdeps found the libraries the programs link.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tilvex ] || fail "Package is $(field Package)"
[ "$(field Section)" = graphics ] || fail "Section is $(field Section)"
[[ $(field Maintainer) == *"<"*@ostrand.example">" ]] || fail "Maintainer is $(field Maintainer)"
for library in libc6 libjpeg62-turbo libpng16-16 libwebp7 libfreetype6 libqt6widgets6; do
  [[ $(field Depends) == *"$library "* || $(field Depends) == *"$library" ]] ||
    fail "Depends lacks $library: $(field Depends)"
done

dpkg -x "$deb" "$root"
want=(
  usr/bin/tilvex
  usr/bin/tilvex-cut
  usr/share/applications/tilvex.desktop
  usr/share/icons/hicolor/48x48/apps/tilvex.png
  usr/share/icons/hicolor/128x128/apps/tilvex.png
  usr/share/icons/hicolor/256x256/apps/tilvex.png
  usr/share/metainfo/example.ostrand.tilvex.metainfo.xml
  usr/share/man/man1/tilvex.1.gz
  usr/share/man/man1/tilvex-cut.1.gz
  usr/share/bash-completion/completions/tilvex-cut
  usr/share/tilvex/help.html
  usr/share/doc/tilvex/copyright
  usr/share/doc/tilvex/changelog.gz
)
for file in "${want[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ "$failed" -eq 0 ] || exit 1

version=$(field Version)
for program in tilvex tilvex-cut; do
  have=$("$root/usr/bin/$program" --version)
  [ "$have" = "$program $version" ] || fail "$program --version says \"$have\", want \"$program $version\""
done
desktop-file-validate "$root/usr/share/applications/tilvex.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.ostrand.tilvex.metainfo.xml" ||
  fail "metainfo invalid"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/example.ostrand.tilvex.metainfo.xml" ||
  fail "metainfo has no release $version"
for page in tilvex tilvex-cut; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
    fail "man cannot show $page(1)"
  [ -z "$warnings" ] || fail "$page(1): $warnings"
done
bash -n "$root/usr/share/bash-completion/completions/tilvex-cut" || fail "completion is not valid bash"
top=$(zcat "$root/usr/share/doc/tilvex/changelog.gz" | head -n 1)
[[ $top == "tilvex ($version) "* ]] || fail "the changelog's newest entry is \"$top\", not $version"
# bash-completion finds a command's completion by its name when first asked.
loaded=$(XDG_DATA_DIRS="$root/usr/share" bash -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion tilvex-cut &&
   complete -p tilvex-cut') || true
[ "$loaded" = "complete -F _tilvex_cut tilvex-cut" ] || fail "bash-completion does not load the completion"

# lintian warns on its own when run as root; that is not about the package.
if report=$(lintian --display-info --fail-on none "$deb" 2>"$root.lintian"); then
  bad=$(grep -E '^(E|W): |^I: [^ ]+ hardening-' <<<"$report") || true
  [ -z "$bad" ] || fail "lintian:"$'\n'"$bad"
else
  fail "lintian did not run: $(cat "$root.lintian")"
fi

if [ "$install" -eq 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    fail "installing the package needs root"
  elif dpkg-query -W -f='${Status}' tilvex 2>/dev/null | grep -q "install ok installed"; then
    fail "tilvex is installed already: not installing over it"
  else
    export DEBIAN_FRONTEND=noninteractive
    dpkg -i "$deb" >/dev/null
    [ "$(/usr/bin/tilvex-cut --version)" = "tilvex-cut $version" ] || fail "installed tilvex-cut does not run"
    dpkg -r tilvex >/dev/null
    for file in "${want[@]}"; do
      [ ! -e "/$file" ] || fail "/$file is left after removing the package"
    done
  fi
fi
[ "$failed" -eq 0 ] && echo "check-package: $(basename "$deb") is good"
exit $failed
