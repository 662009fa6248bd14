# shellcheck shell=sh
# What the scripts of tools/ share. Sourced (. tools/lib.sh); defines
# functions only and changes no setting of the shell that sources it.

# The time in whole seconds, for the figures of a run.
now() { date +%s; }

# install_missing PACKAGE...: installs those of the Debian packages that are
# not installed, through sudo when not root; without apt-get, names them.
install_missing() {
    missing=""
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "Please install these packages:$missing" >&2
        return 1
    fi
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installing:$missing"
    $sudo apt-get update -qq || return 1
    # shellcheck disable=SC2086 # one word a package
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

# ctest_failed LOG and ctest_total LOG: the failed and all tests of the
# closing line of a ctest run, "N% tests passed, F tests failed out of T";
# empty when LOG holds none.
ctest_summary() { sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)/\1 \2/p' "$1"; }
ctest_failed() { ctest_summary "$1" | cut -d' ' -f1; }
ctest_total() { ctest_summary "$1" | cut -d' ' -f2; }

# Wine and its server, wherever the distribution put them.
wine_program() { command -v wine64 || command -v wine || echo /usr/lib/wine/wine64; }
wineserver_program() { command -v wineserver || echo /usr/lib/wine/wineserver; }

# A path of this machine as a Windows program under Wine reaches it.
# shellcheck disable=SC1003 # a backslash, not an escaped quote
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# start_xvfb FILE SCREEN: starts Xvfb on a display of its own, whichever
# number is free, with one screen of SCREEN (WIDTHxHEIGHTxDEPTH), and waits
# until it serves. Its display number is then in FILE and its process id in
# xvfb_pid. Returns non-zero, with no Xvfb left running, when it ends
# before it serves or does not serve within 30 s.
start_xvfb() {
    : >"$1"
    Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3>"$1" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 300); do
        [ -s "$1" ] && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -s "$1" ] && return 0
    kill "$xvfb_pid" 2>/dev/null
    return 1
}
