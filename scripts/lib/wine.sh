# Throw-away Wine prefixes. A "sandbox" is a folder that holds a prefix, a home and Wine's own temporary files.

wine_template=$cache/wine-template-1

# Points this shell's Wine at a sandbox.
enter_sandbox() {
    sandbox=$1
    mkdir -p "$sandbox"/{home,tmp}
    export WINEPREFIX=$sandbox/prefix HOME=$sandbox/home TMPDIR=$sandbox/tmp XDG_RUNTIME_DIR=$sandbox/tmp
    export WINEDEBUG=${FELKO_WINEDEBUG:--all} WINEARCH=win64 LC_ALL=C.UTF-8
    # With Wine's crash debugger on, a crashed program can exit with 0.
    export WINEDLLOVERRIDES='mscoree=;mshtml=;winemenubuilder.exe=d;winedbg.exe=d'
    # Or Wine would run its own instead of the recording program that a test has put there.
    WINEDLLOVERRIDES+=';dism.exe=n,b'
    unset DISPLAY WAYLAND_DISPLAY XDG_{CACHE,CONFIG,DATA}_HOME {http,https,no}_proxy {HTTP,HTTPS,NO}_PROXY

    # Root is never denied access to a file, and the tests need to be.
    wine=(wine)
    ((EUID != 0)) || wine=(setpriv --bounding-set=-dac_override,-dac_read_search wine)
}

make_wine_template() (
    enter_sandbox "$scratch/wine"
    trap 'wineserver -k || true' EXIT
    wine wineboot -i
    wine winecfg -v win10
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    wineserver -w

    local link
    while IFS= read -r -d '' link; do
        rm "$link"
        mkdir "$link"
    done < <(find "$WINEPREFIX/drive_c/users" -type l -print0)
    rm -f "$WINEPREFIX/wineserver"
    echo disable >"$WINEPREFIX/.update-timestamp"
    mv "$WINEPREFIX" "$wine_template"
)

# Makes a sandbox with a clone of the template and enters it. Pair it with close_sandbox.
open_sandbox() {
    [[ -d $wine_template ]] || die "there is no Wine template yet: run scripts/setup"
    mkdir -p "$cache/sandboxes"
    enter_sandbox "$(mktemp -d "$cache/sandboxes/XXXXXXXX")"

    # Wine's binaries are shared through hard links. All else is copied, or a write would reach the template.
    cp -al "$wine_template" "$WINEPREFIX"
    (cd "$wine_template" &&
        find . -type f -regextype posix-extended \
            \( ! -iregex '.*\.(dll|exe|sys|drv|ocx|acm|cpl|tlb|nls|ax|ds|com|vxd|msstyles|(dll|exe|drv|mod)16)' \
            -o -iname powershell.exe -o -iname dism.exe \) \
            -exec cp --parents --remove-destination -t "$WINEPREFIX" {} +)
}

# Ends every Windows process of the sandbox and deletes it.
close_sandbox() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$sandbox" 2>/dev/null || {
        find "$sandbox" -type d -exec chmod u+rwx {} \;
        rm -rf "$sandbox"
    }
}
