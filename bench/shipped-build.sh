# SPDX-License-Identifier: Apache-2.0
# Sourced by bench/compare and bench/equivalence. What they measure and
# compare by default is the library as the Debian packages ship it: the
# packages' build type (the project's default, RelWithDebInfo, which
# tests/package/BuildAndExamine.cmake builds them in) with Debian's compiler
# and linker flags, hardening included (cmake/DebianBuildFlags.cmake).
shipped_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLSTREAM_DEBIAN_BUILDFLAGS=ON)

# configure_build DIR CMAKE_OPTION...: configures DIR from the repository with
# exactly these options, whatever it was configured with before.
configure_build() {
  local dir=$1; shift
  cmake -S "$repo" -B "$dir" -DQUILLSTREAM_DEBIAN_BUILDFLAGS=OFF "$@" >/dev/null
}
