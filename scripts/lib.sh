# Shared by scripts/run and scripts/test: install missing Debian packages, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the Debian packages given that are not installed yet.
ensure_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The two programs need only these; GoogleTest is for the tests.
BUILD_PACKAGES=(cmake g++ make libiscsi-dev pkg-config)
# What the integration tests drive: an iSCSI target (tgt), the SCSI generic tools,
# libiscsi's own command-line initiator, the guest of the SCSI generic test,
# GoogleTest for the unit tests, Python for the checker of the results log, and
# clang-tidy for the check of the members' names (scripts/check-names).
TEST_PACKAGES=(libgtest-dev tgt sg3-utils libiscsi-bin qemu-system-x86 busybox-static python3 clang-tidy-14)
# The fuzz targets are built with clang and its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# build DIR [cmake options...]
build() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
