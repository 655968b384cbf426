# Sourced by scripts/build-windows: a static Qt 6 for x86_64-w64-mingw32 with
# only what Orvalis uses, and QCustomPlot against it. Each step is skipped when
# its stamp says it was built from the same sources with the same options, so
# a second run reuses both.

# The Qt that Orvalis needs: Core, Gui, Widgets, PrintSupport and Test (for
# the tests), the windows and offscreen platforms. Without OpenGL, SQL,
# network, XML, D-Bus, Concurrent, ICU and Vulkan; the tablet support needs
# wintab.h, which Debian's source leaves out. Image formats: PNG only.
WINDOWS_QT_OPTIONS=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_optimize_size=ON
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF
)

# A stamp of what a step was built from: its options and source folder.
windows_stamp() {
  printf '%s\n' "$@" | sha256sum | cut -c1-16
}

# windows_build_qt SOURCE_DIR PREFIX: configures, builds and installs Qt.
# The host's own Qt of the same version supplies moc, rcc and uic.
windows_build_qt() {
  local src=$1 prefix=$2 build=$2-build
  local stamp
  stamp=$(windows_stamp "$src" "${WINDOWS_QT_OPTIONS[@]}")
  if [ -f "$prefix/.orvalis-stamp" ] && [ "$(cat "$prefix/.orvalis-stamp")" = "$stamp" ]; then
    echo "build-windows: Qt in $prefix is up to date"
    return 0
  fi
  echo "build-windows: building a static Qt into $prefix"
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${WINDOWS_QT_OPTIONS[@]}" >"$build.configure.log"
  cmake --build "$build" -j"$ORVALIS_JOBS"
  cmake --install "$build" >/dev/null
  echo "$stamp" >"$prefix/.orvalis-stamp"
}

# windows_build_qcustomplot SOURCE_DIR QT_PREFIX PREFIX: QCustomPlot as a
# static library, installed with its CMake package (QCustomPlotQt6).
windows_build_qcustomplot() {
  local src=$1 qt=$2 prefix=$3 build=$3-build
  local stamp
  stamp=$(windows_stamp "$src" "$qt" static)
  if [ -f "$prefix/.orvalis-stamp" ] && [ "$(cat "$prefix/.orvalis-stamp")" = "$stamp" ]; then
    echo "build-windows: QCustomPlot in $prefix is up to date"
    return 0
  fi
  echo "build-windows: building QCustomPlot into $prefix"
  # Upstream builds a DLL only; a static library wants neither the DLL
  # export nor the shared keyword.
  local patched=$build/source
  rm -rf "$patched"
  mkdir -p "$build"
  cp -r "$src" "$patched"
  sed -i -e 's/add_library(${LIB_NAME} SHARED/add_library(${LIB_NAME} STATIC/' \
    -e '/add_definitions(-DQCUSTOMPLOT_COMPILE_LIBRARY)/d' "$patched/CMakeLists.txt"
  cmake -S "$patched" -B "$build/out" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$qt" -DUSE_QT_VERSION=6 \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$build.configure.log"
  cmake --build "$build/out" -j"$ORVALIS_JOBS"
  cmake --install "$build/out" >/dev/null
  echo "$stamp" >"$prefix/.orvalis-stamp"
}

# What the smoke test of the window drives it with: a virtual display, key
# presses and clicks, and a screenshot.
windows_install_smoke_packages() {
  local missing=() p
  for p in xvfb xauth xdotool x11-apps netpbm ninja-build; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  windows_log "installing ${missing[*]}"
  windows_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >/dev/null
}
