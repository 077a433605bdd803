# Sourced by the project's scripts: installs missing Debian packages.
#
# kep_require_packages PKG...: returns when every package is installed. As root, installs what is
# missing with apt-get; otherwise prints the exact apt-get line and exits with status 1.
#
# KEP_SKIP_PACKAGES=1 turns the check off, for a machine that is not Debian (no dpkg, other package
# names) or where the caller is not root but has everything installed: the scripts then go straight
# to the build, and a missing tool or library shows up as a configure or build error.

kep_require_packages() {
  if [ "${KEP_SKIP_PACKAGES:-0}" = 1 ]; then
    echo "KEP_SKIP_PACKAGES=1: not checking for the Debian packages $*" >&2
    return 0
  fi
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet; refresh them once per run of a script.
  if [ -z "${KEP_APT_UPDATED:-}" ]; then
    apt-get update -qq >&2
    export KEP_APT_UPDATED=1
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# What the tool alone needs (scripts/run.sh): a compiler, CMake, and the header-only libraries of
# its options, reports and wording (CLI11, nlohmann-json, fmt).
KEP_TOOL_PACKAGES=(cmake make g++ libcli11-dev nlohmann-json3-dev libfmt-dev)

# What the web page's build needs: Emscripten, Node.js's acorn for emcc's optimiser, and the
# header-only libraries that the tool's code uses.
KEP_WEB_PACKAGES=(emscripten node-acorn cmake make python3 libcli11-dev nlohmann-json3-dev libfmt-dev)

# What the desktop build of every target and the test suite need (scripts/test.sh): the tool's,
# the C tests' compiler and pkg-config, libmpfr-dev (the yardstick of the engine's logarithm), a
# JDK with JUnit 5 and ProGuard, pybind11 and the Python packages, help2man for the man page, and
# chromium, libxml2-utils and python3-pil for rendering and checking the tool's figures in a real
# browser.
KEP_BUILD_PACKAGES=("${KEP_TOOL_PACKAGES[@]}" gcc pkgconf libgtest-dev libgmock-dev
  libbenchmark-dev libmpfr-dev openjdk-17-jdk-headless junit5 proguard-cli binutils help2man
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-setuptools
  python3-wheel python3-venv python3-pandas python3-matplotlib python3-dask python3-distributed
  python3-tqdm python3-jsonschema
  chromium libxml2-utils python3 python3-pil fonts-dejavu-core "${KEP_WEB_PACKAGES[@]}")
