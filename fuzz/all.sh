#!/bin/bash
# Fuzzes the six targets side by side for SECONDS each (default 150), then
# prints what each found. Run fuzz/build.sh first.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-150}
for target in reduc1 reduc2 rescale3 rescale1 answers endless; do
    "$here/run.sh" "$target" "$seconds" >"/tmp/msx-fuzz-$target.summary" 2>&1 &
done
wait
for target in reduc1 reduc2 rescale3 rescale1 answers endless; do
    echo "== $target"
    cat "/tmp/msx-fuzz-$target.summary"
done
