#!/bin/bash
# Builds the three programs with AFL++ instrumentation and AddressSanitizer/UBSan
# into a build folder of their own (default build-rob-afl beside this folder).
#
# afl-clang-fast is clang 14, whose libstdc++ <source_location> is empty; shim/
# stands in for it in this build only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build-rob-afl}
export AFL_QUIET=1
CXX=afl-clang-fast++ CXXFLAGS="-isystem $here/shim" \
    cmake -S "$here/.." -B "$build" -DMSX_SANITIZE=ON -DMSX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target reduc1 reduc2 rescale >/dev/null
echo "built in $build"
