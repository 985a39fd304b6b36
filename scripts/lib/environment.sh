# Sourced by every script: where things are, and how a script speaks.

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Dependencies, compiler cache and Wine prefixes are shared by all checkouts and stay out of the home folder.
cache=${FELKO_CACHE:-/var/tmp/felko-$(id -u)}
jobs=${FELKO_JOBS:-$(nproc)}

say() { printf '==> %s\n' "$*"; }

die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Configures build/PRESET on first use, then builds the given targets (all of them by default).
build_preset() {
    local preset=$1
    shift
    [[ -f $root/build/$preset/build.ninja ]] ||
        (cd "$root" && cmake --preset "$preset" --log-level=WARNING "-DFELKO_CACHE=$cache" >/dev/null)
    local quiet=()
    [[ -t 1 ]] || quiet=(--quiet)
    ninja -C "$root/build/$preset" -j "$jobs" "${quiet[@]}" "$@"
}
