#!/usr/bin/env bash
# nodehost render when a call on its output fails (failing_calls_shim.cpp, loaded
# with LD_PRELOAD): each of fwrite, fflush, fsync, fclose and rename in turn.
# Every one is one error line with the system's reason and status 1, the
# previous file stays as it was and no temporary file is left.
# Usage: failing_calls.sh NODEHOST SHIM WORK
set -u
nodehost=$1
shim=$2
work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
target=$work/map.png
"$nodehost" render --size 64x32 -q -o "$target" || exit 1
previous=$(sha256sum < "$target")

for call in fwrite fflush fsync fclose rename; do
  err=$(VN_FAIL_CALL=$call LD_PRELOAD=$shim "$nodehost" render --size 64x32 --type double -q -o "$target" 2>&1)
  status=$?
  if [[ $status -ne 1 || $err != "nodehost: cannot write \"$target\": Input/output error" ]]; then
    echo "FAIL: a failing $call -> status $status: $err"
    failed=1
  fi
  [[ $(sha256sum < "$target") == "$previous" ]] || { echo "FAIL: a failing $call changed $target"; failed=1; }
  left=$(find "$work" -name '*.tmp')
  [[ -z $left ]] || { echo "FAIL: a failing $call left $left"; failed=1; rm -f $left; }
done

# The shim itself: with no call named, the render goes through.
LD_PRELOAD=$shim "$nodehost" render --size 64x32 --type double -q -o "$target" || { echo "FAIL: the shim alone broke the render"; failed=1; }

if (( failed )); then exit 1; fi
echo "nodehost render: a failing fwrite, fflush, fsync, fclose or rename is an error and leaves the previous file"
