# Sourced by ./play and ./test: installs the Debian packages that are
# missing, and nothing when all are there.
# The packages named that are not installed, one a line.
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

require_packages() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# What building the game needs.
build_packages=(g++ make cmake pkg-config liballegro4-dev libasound2-dev libpng-dev zlib1g-dev libx11-dev
  libxinerama-dev libenet-dev libnice-dev libmosquitto-dev libsodium-dev)

# What making the Debian package and checking it needs: shlibdeps and the
# file type probe CPack uses, and the validators and lintian of the package test.
package_packages=(dpkg-dev file desktop-file-utils appstream groff-base lintian)

# What the fuzz target of the pictures needs: clang and its libFuzzer and
# sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)

# What the test of meeting by a code runs in its network namespaces: the
# TURN and STUN server, the MQTT rendezvous, and the routers' NAT.
meeting_packages=(coturn mosquitto iptables iproute2)
