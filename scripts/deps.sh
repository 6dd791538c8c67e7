# Debian packages the build, the tests, the demo and the benchmarks need.
# Sourced by the other scripts; installs only what is missing.
GIF87SUITE_PACKAGES=(
  build-essential cmake pkg-config clang
  libgtest-dev libgmock-dev
  libsdl2-dev libpng-dev libgif-dev libchafa-dev libstb-dev
  imagemagick python3-pil python3-numpy gifsicle xvfb xauth xdotool xterm xfonts-base mlterm tmux lintian
  hyperfine time
)

# apt_install PACKAGE...: installs those of the packages that are missing, as
# root or through sudo. The one place the scripts call apt-get.
apt_install() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "== installing: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The fuzzer's runtime for the clang that is installed, whatever its version.
clang_runtime_package() {
  local major
  major=$(clang -dumpversion 2>/dev/null | cut -d. -f1)
  [[ -n "$major" ]] && echo "libclang-rt-$major-dev"
}

install_deps() {
  apt_install "${GIF87SUITE_PACKAGES[@]}"
  local runtime
  if runtime=$(clang_runtime_package); then apt_install "$runtime"; fi
}

# ImageMagick's command: `magick` where it is installed, else `convert`.
imagemagick() {
  if command -v magick >/dev/null 2>&1; then magick "$@"; else convert "$@"; fi
}
