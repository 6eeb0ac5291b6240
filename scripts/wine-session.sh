# Sourced by the scripts that run programs under Wine, after they set $build. Creates the
# Wine prefix once, before anything runs in parallel, and stops that prefix's server when
# the script ends (the caller's WINEPREFIX if set, as build/wine-run.sh honours it).
wine_session() {
    "$build/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
    trap 'WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" wineserver -k >/dev/null 2>&1 || true' EXIT
}
