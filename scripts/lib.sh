# shellcheck shell=bash
# What the scripts in this folder share: packages, library sources, building and Wine.
# Everything they make lies under build/.

set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$ROOT/build
cd "$ROOT"

BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix clang wine wine64 cmake ninja-build make gcc libc6-dev
    dpkg-dev tcl googletest)
SOURCE_PACKAGES=(log4cplus sqlite3 cjson nlohmann-json3 boost1.74)

export LC_ALL=C.UTF-8
export WINEPREFIX=$BUILD/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml,winedbg.exe,winemenubuilder.exe=

current_stage="starting"
uses_wine=false

stage() {
    current_stage=$1
    printf '\n== %s\n' "$1"
}

die() {
    printf 'error: %s\n' "$1" >&2
    exit 1
}

# Runs a talkative command, showing its output only if it fails.
quietly() {
    local output
    if ! output=$("$@" 2>&1); then
        printf '%s\n' "$output" >&2
        return 1
    fi
}

stop_wine() {
    if $uses_wine && [[ -d $WINEPREFIX ]]; then
        wineserver --kill 2>/dev/null || true
        wineserver --wait
    fi
}

finish() {
    local status=$?
    stop_wine
    if ((status != 0)); then
        printf '\nFailed in this stage: %s\n' "$current_stage" >&2
    fi
}
trap finish EXIT

install_packages() {
    command -v apt-get >/dev/null || die "these scripts need Debian 12 and its apt-get"

    local package missing=() elevate=()
    for package in "$@"; do
        # One line for each architecture that dpkg knows the package in.
        dpkg-query -W -f '${db:Status-Status}\n' "$package" 2>/dev/null |
            grep -x installed >/dev/null || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    stage "Installing ${missing[*]}"
    if ((EUID != 0)); then
        command -v sudo >/dev/null || die "there is no sudo: install these packages as root"
        elevate=(sudo)
    fi
    # One unreachable repository need not matter; if it does, the installation says so.
    quietly "${elevate[@]}" apt-get update || true
    quietly "${elevate[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install --yes --no-install-recommends "${missing[@]}"
}

# apt-get with a source list and an index of its own, so that the machine's stay as they are.
private_apt() {
    apt-get -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$BUILD/apt/sources" \
        -o Dir::State::lists="$BUILD/apt/lists" -o Dir::Cache="$BUILD/apt/cache" "$@"
}

index_source_packages() {
    rm -rf "$BUILD/apt"
    mkdir -p "$BUILD"/apt/{sources,lists/partial,cache}

    local list
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        [[ -f $list ]] || continue
        sed -E -e '/^[[:space:]]*deb-src[[:space:]]/d' -e 's/^[[:space:]]*deb[[:space:]]/deb-src /' \
            -e 's/^Types:.*/Types: deb-src/' "$list" >"$BUILD/apt/sources/${list##*/}"
    done
    # A third-party repository may offer no sources. If Debian's are missing too, the download
    # that follows says so.
    quietly private_apt update || true
}

# Turns a freshly unpacked source package into what the build expects.
prepare_source() {
    case $1 in
    log4cplus)
        # Wine 8's wcsftime truncates where Windows reports a full buffer, so log4cplus never
        # grows it and the seconds lose a digit. Start that buffer large enough.
        sed -i -E 's/(buffer_size = gft_sp\.fmt\.size \(\) \+) 1;/\1 256;/' src/timehelper.cxx
        grep -q '+ 256;' src/timehelper.cxx || die "log4cplus has changed: cannot patch it"
        ;;
    sqlite3)
        mkdir amalgamation
        make -C amalgamation -f ../Makefile.linux-gcc TOP=.. sqlite3.c
        ;;
    esac
}

# A package reaches its place only when it is complete, so an interrupted run is safe to repeat.
fetch_source() (
    local package=$1 work=$BUILD/apt/download
    rm -rf "$work"
    mkdir -p "$work" "$BUILD/sources"
    cd "$work"
    quietly private_apt source --only-source --download-only "$package"
    quietly dpkg-source --extract ./*.dsc tree
    (cd tree && quietly prepare_source "$package")
    mv tree "$BUILD/sources/$package"
    rm -rf "$work"
)

fetch_sources() {
    local package missing=()
    for package in "${SOURCE_PACKAGES[@]}"; do
        [[ -d $BUILD/sources/$package ]] || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    stage "Fetching the sources of ${missing[*]}"
    index_source_packages
    for package in "${missing[@]}"; do
        fetch_source "$package"
    done
}

create_wine_prefix() {
    uses_wine=true
    [[ ! -f $WINEPREFIX/.complete ]] || return 0

    stage "Creating a private Wine prefix"
    mkdir -p "$WINEPREFIX"
    wine wineboot --init >"$BUILD/wine.log" 2>&1 || die "Wine failed: see build/wine.log"
    wineserver --wait
    touch "$WINEPREFIX/.complete"
}

set_up() {
    install_packages "${BUILD_PACKAGES[@]}"
    fetch_sources
    create_wine_prefix
}

# Wine's background processes inherit the output of the first program that runs, and a caller who
# reads that output would wait for them. Starting them here spares every program that wait.
start_wine() {
    stop_wine
    { wineserver --persistent && wine wineboot; } >"$BUILD/wine.log" 2>&1 ||
        die "Wine does not start: see build/wine.log"
}

configure() {
    quietly cmake --preset "$1"
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    stage "Building the $preset preset"
    configure "$preset"
    quietly cmake --build --preset "$preset" ${1:+--target "$@"}
}

# Builds one of the programs in tools/, and lays out an empty agent folder for it at build/TOOL,
# with the program and the release DLL in app/bin.
prepare_tool() {
    local tool=$1
    set_up
    build release tarnWatch "$tool"
    rm -rf "${BUILD:?}/$tool"
    mkdir -p "$BUILD/$tool/app/bin"
    cp "$BUILD/release/tools/$tool.exe" "$BUILD/release/tarnWatch.dll" "$BUILD/$tool/app/bin"
}
