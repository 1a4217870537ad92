#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build from Debian's source
# packages, with the MinGW-w64 compilers of cmake/MinGWToolchain.cmake:
# OpenSSL (libcrypto, libssl), curl (HTTP only, over OpenSSL), JsonCpp, all
# static, with no OpenSSL configuration file loaded by OpenSSL or curl;
# GoogleTest and GoogleMock from /usr/src/googletest; and cpp-httplib's
# single header for the test servers. Each package's own licence files (and
# Debian's copyright file of its source) go into the prefix's
# share/licenses/PACKAGE/, and share/licenses/MANIFEST names the package of
# each library and header installed, for the notices of what is shipped.
#
# For 64-bit Windows by default; VELVO_WINDOWS_ARCH=x86 builds for 32-bit
# Windows (i686) into a prefix of its own, with OpenSSL's generic C code
# (its 32-bit assembly does not build with MinGW).
#
# The result is a prefix folder outside the work tree, under
# ${XDG_CACHE_HOME:-$HOME/.cache}/velvo-windows-deps (or $VELVO_WINDOWS_DEPS),
# named by a key made of the package versions, the compiler and this script;
# a run that finds it complete builds nothing. The prefix is the one line
# printed on standard output; progress goes to standard error and the build
# logs into the cache. Earlier keys of the same architecture are removed.
#   VELVO_JOBS=n builds with n jobs (default: every core).
#
# Sources come through a private apt configuration (its own deb-src list,
# package lists and archive cache inside the cache folder), made from the
# Debian archive this machine already installs from; the system's apt setup
# is not touched. VELVO_WINDOWS_DEPS_REFRESH=1 refreshes those package lists.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
project=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELVO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/velvo-windows-deps}
arch=${VELVO_WINDOWS_ARCH:-x64}
case "$arch" in
  x64) triplet=x86_64-w64-mingw32 openssl_target=mingw64 openssl_options=() ;;
  x86) triplet=i686-w64-mingw32 openssl_target=mingw openssl_options=(no-asm) ;;
  *) echo "windows-deps: VELVO_WINDOWS_ARCH is x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
toolchain=$project/cmake/MinGWToolchain.cmake
jobs=${VELVO_JOBS:-$(nproc)}

say() { echo "windows-deps: $*" >&2; }
fail() { say "$*"; exit 1; }

for tool in "$triplet-gcc-posix" "$triplet-g++-posix" dpkg-source cmake make perl; do
  command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh windows installs it)"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "/usr/src/googletest missing (package googletest)"

# --- Private apt configuration for the source packages --------------------
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir"
  -o "Dir::Cache::archives=$apt_dir/archives"
  -o "APT::Sandbox::User=root"
  -qq
)
if [ ! -s "$apt_dir/sources.list" ]; then
  # The main suite of the Debian archive the system uses (its security
  # suite may list a version whose source is not published yet).
  debian_archive() {
    apt-get indextargets --format '$(REPO_URI)' \
      "Codename: $codename" "Origin: Debian" "Identifier: Packages" 2>/dev/null | head -n 1
  }
  mirror=${VELVO_DEBIAN_MIRROR:-$(debian_archive)}
  if [ -z "$mirror" ]; then
    # The system's package lists name the archives; fetch them once.
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq >&2
    mirror=$(debian_archive)
  fi
  [ -n "$mirror" ] || fail "no Debian archive for $codename in the apt configuration (set VELVO_DEBIAN_MIRROR)"
  echo "deb-src $mirror $codename main" >"$apt_dir/sources.list"
fi
if [ "${VELVO_WINDOWS_DEPS_REFRESH:-0}" = 1 ] || ! ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
  say "refreshing the source package lists"
  apt-get "${apt_options[@]}" update >&2
fi

# Newest version of a source package in the private lists.
source_version() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null |
    awk -v p="$1" '$1 == "Package:" { ours = ($2 == p) } ours && $1 == "Version:" { print $2 }' |
    sort -V | tail -n 1
}
declare -A version
for package in openssl curl libjsoncpp cpp-httplib; do
  version[$package]=$(source_version "$package")
  [ -n "${version[$package]}" ] || fail "source package $package not found"
done
version[googletest]=$(dpkg-query -W -f='${Version}' googletest)
compiler=$("$triplet-g++-posix" -dumpfullversion)

key=$( {
  for package in openssl curl libjsoncpp cpp-httplib googletest; do echo "$package ${version[$package]}"; done
  echo "compiler $compiler"
  echo "arch $arch"
  cat "$0" "$toolchain"
} | sha256sum | cut -c1-16)
build_root=$cache/$key
prefix=$build_root/prefix
# Marks the prefix as in use now; the removal of stale keys below leaves
# recently used ones alone.
if [ -f "$build_root/complete" ]; then
  touch "$build_root/complete"
  echo "$prefix"
  exit 0
fi

# One build of a key at a time on this machine: a second run waits for the
# first and then uses its prefix, instead of building into the same folder.
command -v flock >/dev/null || fail "flock not found (package util-linux)"
exec {key_lock}>"$cache/$key.lock"
if ! flock -n "$key_lock"; then
  say "waiting for another build of $build_root"
  flock "$key_lock"
fi
if [ -f "$build_root/complete" ]; then
  echo "$prefix"
  exit 0
fi

say "building into $build_root (openssl ${version[openssl]}, curl ${version[curl]}, jsoncpp ${version[libjsoncpp]}, cpp-httplib ${version[cpp-httplib]}, googletest ${version[googletest]}, g++ $compiler)"
rm -rf "$build_root"
mkdir -p "$build_root/src" "$build_root/logs" "$prefix/include"
logs=$build_root/logs

# Runs a step with its output in logs/NAME.log; on failure shows its end.
step() {
  local name=$1
  shift
  local status
  # -e holds inside the subshell only when it is not the test of an "if".
  set +e
  (
    set -e
    "$@"
  ) >"$logs/$name.log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$logs/$name.log" >&2
    fail "$name failed (log: $logs/$name.log)"
  fi
}

# Downloads a source package into the archive cache and unpacks it, Debian's
# patches applied, into src/PACKAGE.
fetch_source() {
  local package=$1 downloads=$apt_dir/sources/$1_${version[$1]}
  mkdir -p "$downloads"
  if ! ls "$downloads"/*.dsc >/dev/null 2>&1; then
    (cd "$downloads" && apt-get "${apt_options[@]}" source --download-only "$package=${version[$package]}")
  fi
  dpkg-source --no-check -x "$downloads"/*.dsc "$build_root/src/$package"
}

say "fetching sources"
for package in openssl curl libjsoncpp cpp-httplib; do
  step "fetch-$package" fetch_source "$package"
done

# The sources' folder of this machine is named relatively in what the
# compiler keeps of it (curl's __FILE__ in its messages), so no build path
# reaches the DLL. OpenSSL is left as it is: it keeps its compiler flags as
# text, and names no source file.
prefix_map=-ffile-prefix-map=$build_root/src=.
cmake_cross=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELVO_WINDOWS_PREFIX="$prefix"
  -DVELVO_WINDOWS_ARCH="$arch"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_C_FLAGS="$prefix_map" -DCMAKE_CXX_FLAGS="$prefix_map")

# The directories compiled into libcrypto: where it looks for openssl.cnf,
# its default certificates, engines and provider modules. On Windows a path
# without a drive letter is taken from the root of the current drive, where
# an ordinary user may create folders, so they name OpenSSL's Windows
# defaults under Program Files, which only administrators can write. This
# Configure reads --openssldir as a path of the build machine and derives
# the other two from --prefix, so make is given all three.
openssl_directories=(
  "OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
  "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules"
)

# no-autoload-config: libcrypto reads no configuration file unless the
# program asks for one, which the library never does.
build_openssl() {
  cd "$build_root/src/openssl"
  ./Configure "$openssl_target" --cross-compile-prefix="$triplet-" CC=gcc-posix CXX=g++-posix \
    "${openssl_options[@]}" no-shared no-tests no-autoload-config --libdir=lib --prefix="$prefix"
  make -j "$jobs" build_libs "${openssl_directories[@]}"
  make install_dev
}

build_curl() {
  cmake -S "$build_root/src/curl" -B "$build_root/build-curl" "${cmake_cross[@]}" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON \
    -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_MSH3=OFF -DUSE_WIN32_IDN=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON
  cmake --build "$build_root/build-curl" -j "$jobs"
  cmake --install "$build_root/build-curl"
}

build_jsoncpp() {
  cmake -S "$build_root/src/libjsoncpp" -B "$build_root/build-jsoncpp" "${cmake_cross[@]}" \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=ON
  cmake --build "$build_root/build-jsoncpp" -j "$jobs"
  cmake --install "$build_root/build-jsoncpp"
}

build_googletest() {
  cmake -S /usr/src/googletest -B "$build_root/build-googletest" "${cmake_cross[@]}" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$build_root/build-googletest" -j "$jobs"
  cmake --install "$build_root/build-googletest"
}

install_httplib() {
  install -m 644 "$build_root/src/cpp-httplib/httplib.h" "$prefix/include/httplib.h"
}

say "building OpenSSL, JsonCpp and GoogleTest"
step openssl build_openssl &
openssl_job=$!
step jsoncpp build_jsoncpp &
jsoncpp_job=$!
step googletest build_googletest &
googletest_job=$!
step cpp-httplib install_httplib
wait "$openssl_job" && wait "$jsoncpp_job" && wait "$googletest_job" || fail "a build failed"
say "building curl"
step curl build_curl

# The licences, from the sources themselves: every licence or copying file
# at the top of each source tree, and Debian's copyright file of it.
copy_licences() {
  local package folder file
  for package in openssl curl libjsoncpp cpp-httplib; do
    folder=$prefix/share/licenses/$package
    mkdir -p "$folder"
    for file in "$build_root/src/$package"/{LICENSE,LICENCE,COPYING,COPYRIGHT}*; do
      if [ -f "$file" ]; then cp "$file" "$folder/"; fi
    done
    cp "$build_root/src/$package/debian/copyright" "$folder/debian-copyright"
    echo "${version[$package]}" >"$folder/VERSION"
    if ! ls "$folder" | grep -qv -e '^debian-copyright$' -e '^VERSION$'; then
      echo "no licence file at the top of the $package sources" >&2
      return 1
    fi
  done
  # The test framework (never shipped): /usr/src/googletest has no licence
  # file of its own, Debian's copyright file holds it.
  folder=$prefix/share/licenses/googletest
  mkdir -p "$folder"
  cp /usr/share/doc/googletest/copyright "$folder/debian-copyright"
  echo "${version[googletest]}" >"$folder/VERSION"
  # Which package each installed library and header comes from.
  (
    cd "$prefix"
    find lib include -type f \( -name '*.a' -o -name '*.h' -o -name '*.hpp' \) | sort |
      while read -r file; do
        case "$file" in
          lib/libcrypto.a | lib/libssl.a | include/openssl/*) echo "$file openssl" ;;
          lib/libcurl.a | include/curl/*) echo "$file curl" ;;
          lib/libjsoncpp.a | include/json/*) echo "$file libjsoncpp" ;;
          lib/libgtest* | lib/libgmock* | include/gtest/* | include/gmock/*) echo "$file googletest" ;;
          include/httplib.h) echo "$file cpp-httplib" ;;
          *) echo "$file ?" ;;
        esac
      done
  ) >"$prefix/share/licenses/MANIFEST"
  if grep ' ?$' "$prefix/share/licenses/MANIFEST" >&2; then
    echo "these files of the prefix belong to no package above" >&2
    return 1
  fi
}
step licences copy_licences

rm -rf "$build_root/src" "$build_root"/build-*
echo "$arch" >"$build_root/arch"
touch "$build_root/complete"
# Other keys belong to other versions of this script or its packages,
# perhaps another checkout building or testing with them right now: a key
# is removed only once unused for two weeks, and one without a finished
# prefix only while no run holds its lock.
for other in "$cache"/????????????????; do
  [ -d "$other" ] && [ "$other" != "$build_root" ] || continue
  if [ -f "$other/complete" ]; then
    if [ -n "$(find "$other/complete" -mtime +14)" ]; then rm -rf "$other" "$other.lock"; fi
  else
    (exec {other_lock}>"$other.lock" && flock -n "$other_lock" && rm -rf "$other") || true
  fi
done
say "done"
echo "$prefix"
