#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, but only when
# something is missing: one dpkg-query, then at most one apt-get update and
# one apt-get install.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  libwxgtk3.2-dev libgtk-3-dev libpcap-dev libdxflib-dev libalglib-dev libhidapi-dev
  libsodium-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth openbox librsvg2-bin fonts-liberation2 fonts-dejavu-core python3-pyftpdlib
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  iproute2 gettext procps
  libv4l-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  st=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$st" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this command as root (or install them with apt-get)." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
