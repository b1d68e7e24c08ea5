#!/bin/sh
# The "endless" target's program: rescale reads the fixed names, then the fuzzed
# answers (the file CUR) over and over, then zeros, from a regular file of 64 GB
# (sparse past the first megabyte): an input that is always ready and does not
# run out, as /dev/zero. Each file rescale writes is limited to 32 MB, with
# SIGXFSZ left as it is. After BREAK_AFTER seconds rescale gets SIGTERM and must
# end within a second, with status 0 or 1 like any run; anything else (still
# running, killed by a signal such as SIGXFSZ, another status) aborts this
# script, which AFL counts as a crash.
#
#   fuzz/endless.sh RESCALE CUR
rescale=$1
cur=$2
break_after=${BREAK_AFTER:-0.3}

stream=answers.stream
python3 -c '
import sys
answers = open(sys.argv[1], "rb").read() or b"\0"
with open(sys.argv[2], "wb") as out:
    out.write(b"in.bmp\nout.bmp\n" + answers * (1048576 // len(answers) + 1))
    out.truncate(64 << 30)
' "$cur" "$stream"
(ulimit -f 32768 && exec "$rescale" <"$stream" >/dev/null) &
pid=$!
sleep "$break_after"
kill -TERM "$pid" 2>/dev/null
for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "endless: rescale did not end within a second of SIGTERM" >&2
    rm -f "$stream"
    kill -ABRT $$
fi
wait "$pid"
status=$?
rm -f "$stream"
case $status in
    0 | 1) exit 0 ;;
    *) echo "endless: rescale ended with status $status" >&2; kill -ABRT $$ ;;
esac
