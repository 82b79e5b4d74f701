# shellcheck shell=bash
# Shared by the scripts: where things are, and how missing packages get installed.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root" || exit 1

fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

announce() { printf '\n== %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null && sudo -v; then
    sudo "$@"
  else
    fail "installing packages needs root or sudo. Have this run for you, then try again: $*"
  fi
}

# Installs what is missing of the named lists in scripts/packages/.
install_packages() {
  command -v apt-get >/dev/null ||
    fail "this script needs Debian 12; elsewhere install what scripts/packages/ lists and use the CMake presets"
  local list package missing=()
  for list in "$@"; do
    while read -r package _; do
      case "$package" in '' | '#'*) continue ;; esac
      [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
    done <"scripts/packages/$list.txt"
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  announce "Installing ${missing[*]}"
  echo "Refreshing the package lists"
  as_root apt-get update -qq || echo "Some package lists could not be refreshed; going on." >&2
  # On a fresh machine this takes minutes: a line for each package fetched and set up shows that it
  # moves. Errors go to standard error as they come.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "${missing[@]}" | install_progress
}

# Of apt's report, what says how far it is.
install_progress() {
  sed -un -e '/^Need to get /p' \
    -e 's/^Get:[0-9]* [^ ]* [^ ]* [^ ]* \([^ ]*\) .*/  fetching \1/p' \
    -e 's/^Setting up \([^ :]*\).*/  setting up \1/p'
}

# build PRESET [TARGET...]
build() {
  local preset=$1
  shift
  if [ "$preset" = windows ]; then scripts/build-windows-libraries; fi
  cmake --preset "$preset" --log-level=WARNING >/dev/null
  cmake --build --preset "$preset" ${1:+--target "$@"}
}
