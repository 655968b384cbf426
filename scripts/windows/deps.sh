# Shared steps of the Windows cross build, sourced by scripts/check-windows
# and scripts/build-windows: the Debian packages, Debian's source packages,
# and the libraries cross-built from them into build-windows/deps. Each step
# does nothing when its result is already there, so a second run reuses
# what the first one built.
#
# Functions: windows_prepare_deps (all of the following but Wine),
# windows_install_packages, windows_add_deb_src, windows_fetch_source,
# windows_cmake_install, windows_build_lapack, windows_build_googletest,
# windows_wine_env (WINEPREFIX in build-windows/wine, set up once).
#
# Variables (set before sourcing to change them):
#   ORVALIS_WINDOWS_DIR  build folder, default build-windows in the repository
#   ORVALIS_JOBS         parallel build jobs, default nproc
# shellcheck shell=bash

windows_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${ORVALIS_WINDOWS_DIR:=$windows_repo/build-windows}"
: "${ORVALIS_JOBS:=$(nproc)}"
windows_src=$ORVALIS_WINDOWS_DIR/src
windows_deps=$ORVALIS_WINDOWS_DIR/deps
windows_toolchain=$windows_repo/packaging/windows/mingw-w64.cmake

# The cross compilers (POSIX threads), Wine to run what they build, NSIS for
# the installer, zip, and dpkg-dev for apt-get source.
windows_packages=(g++-mingw-w64-x86-64-posix gfortran-mingw-w64-x86-64-posix wine wine64
                  nsis zip dpkg-dev cmake make googletest)

windows_log() {
  echo "windows [${SECONDS} s]: $*"
}

# Runs a command as root: directly when root, else through sudo.
windows_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# Installs the packages that are missing (apt-get update first).
windows_install_packages() {
  local missing=() p
  for p in "${windows_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  windows_log "installing ${missing[*]}"
  windows_as_root apt-get update -q &&
    windows_as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# A deb-src entry for the archive the system installs from, in a file of its
# own, when no source entry is configured yet.
windows_add_deb_src() {
  local list=/etc/apt/sources.list.d/orvalis-deb-src.sources
  if grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
    return 0
  fi
  local codename
  # shellcheck disable=SC1091
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  windows_log "adding $list"
  windows_as_root tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  windows_as_root apt-get update -q
}

# windows_fetch_source PACKAGE VERSION: Debian's source of PACKAGE (its
# patches applied) in build-windows/src/PACKAGE-VERSION; echoes that folder.
windows_fetch_source() {
  local package=$1 version=$2
  local dir=$windows_src/$package-$version
  if [ ! -d "$dir" ]; then
    mkdir -p "$windows_src"
    windows_log "fetching the source of $package" >&2
    (cd "$windows_src" && apt-get source -qq "$package" >"$windows_src/$package.log" 2>&1) ||
      { echo "windows: apt-get source $package failed, see $windows_src/$package.log" >&2; return 1; }
    [ -d "$dir" ] || { echo "windows: no $dir after apt-get source $package" >&2; return 1; }
  fi
  echo "$dir"
}

# windows_cmake_install WHAT SOURCE BUILD CMAKE_ARGS...: configures SOURCE
# for Windows in BUILD, builds it and installs it into build-windows/deps;
# the output goes to BUILD.log.
windows_cmake_install() {
  local what=$1 source=$2 build=$3
  shift 3
  windows_log "building $what"
  if ! { cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$windows_deps" "$@" &&
         cmake --build "$build" -j"$ORVALIS_JOBS" &&
         cmake --install "$build"; } >"$build.log" 2>&1; then
    echo "windows: the build of $what failed, see $build.log" >&2
    return 1
  fi
}

# From reference LAPACK, LAPACKE_dstemr (our solver's one LAPACK call), the
# two calls tests compare with and the routines they reach
# (packaging/windows/lapack), static, into build-windows/deps: about 80
# files instead of the whole library, the same code.
windows_build_lapack() {
  local stamp=$windows_deps/.lapack-done
  [ -f "$stamp" ] && return 0
  local src
  src=$(windows_fetch_source lapack 3.11.0) || return 1
  windows_cmake_install "LAPACK's dstemr" "$windows_repo/packaging/windows/lapack" \
    "$ORVALIS_WINDOWS_DIR/lapack-build" -DLAPACK_SOURCE_DIR="$src" || return 1
  touch "$stamp"
}

# GoogleTest and GoogleMock from Debian's googletest sources.
windows_build_googletest() {
  local stamp=$windows_deps/.googletest-done
  [ -f "$stamp" ] && return 0
  local src=/usr/src/googletest
  [ -f "$src/CMakeLists.txt" ] || { echo "windows: no $src (package googletest)" >&2; return 1; }
  windows_cmake_install GoogleTest "$src" "$ORVALIS_WINDOWS_DIR/googletest-build" \
    -DBUILD_SHARED_LIBS=OFF || return 1
  touch "$stamp"
}

# Everything the Qt-free cross build needs.
windows_prepare_deps() {
  windows_install_packages &&
    windows_add_deb_src &&
    windows_build_lapack &&
    windows_build_googletest
}

# Wine with its own prefix inside the build folder, set up once.
windows_wine_env() {
  export WINEPREFIX=$ORVALIS_WINDOWS_DIR/wine
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    windows_log "setting up Wine in $WINEPREFIX"
    timeout 300 wineboot -i >/dev/null 2>&1 || { echo "windows: wineboot failed" >&2; return 1; }
    timeout 60 wineserver -w || true
  fi
}
