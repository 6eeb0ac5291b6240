#!/usr/bin/env bash
# Installs what zellog's build needs on Debian: the MinGW-w64 i686 cross compiler (both
# thread models), 32-bit Wine, CMake, Ninja, GoogleTest's sources, clang with lld and the
# LLVM tools for the MSVC-ABI host and the PDB checks, pkg-config, gdb and lnav for the kit tests,
# rsyslog for the tailer test (which runs its own rsyslogd; the package's service is not
# started by the installation).
# Extra Debian packages may be named as arguments (scripts/bench.sh names its own).
# Does only what is missing, and says so.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 wine wine32:i386 cmake ninja-build googletest \
           clang lld llvm pkgconf gdb lnav rsyslog "$@"; do
    have_pkg "$pkg" || need+=("$pkg")
done

if [ ${#need[@]} -eq 0 ]; then
    echo "setup: all build tools present"
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture (for 32-bit Wine)"
    $sudo dpkg --add-architecture i386
fi
echo "setup: apt-get update"
$sudo apt-get update -qq
# Packages that bring a service (rsyslog) must not start it: without a policy of the
# machine's own, one that refuses every start holds for the installation.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    trap '$sudo rm -f "$policy"' EXIT
fi
echo "setup: installing ${need[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
echo "setup: done"
