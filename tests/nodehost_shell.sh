#!/usr/bin/env bash
# nodehost as a shell starts it, in states only a shell arranges: standard output
# full or closed, standard input closed, files that fail on read, too few
# threads to be had, and a --plugin path relative to the working folder.
# Usage: nodehost_shell.sh NODEHOST WORK
set -u
nodehost=$1
work=$2
rm -rf "$work" && mkdir -p "$work/bin" "$work/other" || exit 1
failed=0

# expect STATUS TEXT COMMAND...: the exit status, and TEXT on standard error.
expect() {
  local status=$1 text=$2
  shift 2
  local err got
  err=$("$@" 2>&1 >/dev/null)
  got=$?
  if [[ $got -ne $status || $err != *"$text"* ]]; then
    echo "FAIL: $* -> status $got, expected $status with \"$text\":"
    echo "$err" | head -c 2000
    failed=1
  fi
}

# A copy of the program and its modules that another user can run, for the
# process limit (root ignores it).
cp "$(dirname "$nodehost")"/nodehost "$(dirname "$nodehost")"/*.so "$work/bin/" || exit 1
chmod -R a+rwX "$work"
copy=$work/bin/nodehost
request='{"node": "Real Power", "set": {"Base": 2}}'

for full in '>/dev/full' '>&-'; do
  for command in "list" "list --json" "eval Real\ Power" "batch" "render --size 8x4 -o $work/map.png" \
                 "validate --strictness 1" "--help"; do
    expect 1 "cannot write standard output" bash -c "echo '$request' | $nodehost $command $full"
  done
done

expect 1 "cannot read standard input: Bad file descriptor" bash -c "$nodehost batch <&-"
expect 1 "cannot read request file /proc/self/mem: Input/output error" "$nodehost" batch /proc/self/mem
expect 1 "cannot read graph file /proc/self/mem: Input/output error" "$nodehost" render /proc/self/mem
expect 1 "graph file /dev/zero is larger than 64 MB" "$nodehost" render /dev/zero
head -c 20000 "$work/bin/VariousNodes.so" > "$work/t.so"
expect 1 "truncated module $work/t.so" "$nodehost" --plugin "$work/t.so" list

# -o - writes the PNG to standard output, the same bytes as a file, the summary
# to standard error; a full standard output is the same error as for a file.
"$nodehost" render --size 16x8 -o "$work/map.png" >/dev/null || failed=1
if ! "$nodehost" render --size 16x8 -o - 2>/dev/null | cmp -s - "$work/map.png"; then
  echo "FAIL: render -o - did not write the PNG to standard output"
  failed=1
fi
[[ -e ./- ]] && { echo "FAIL: render -o - made a file named -"; failed=1; }
expect 1 'cannot write "-": No space left on device' bash -c "$nodehost render --size 8x4 -o - >/dev/full"

# A relative path names the file in the working folder, never one of that name
# on the library path.
cp "$(dirname "$nodehost")"/broken_wrong_id.so "$work/other/VariousNodes.so" || exit 1
out=$(cd "$work/bin" && LD_LIBRARY_PATH="$work/other" ./nodehost --plugin VariousNodes.so list --json)
if [[ $out != *'"version":"v3.0.0"'* ]]; then
  echo "FAIL: --plugin VariousNodes.so did not load ./VariousNodes.so: $out" | head -c 2000
  failed=1
fi

# A copy under another name, with no nodehost beside it, starts its children
# from itself.
mkdir -p "$work/renamed" && cp "$copy" "$work/renamed/nh" && cp "$work"/bin/*.so "$work/renamed/" || exit 1
expect 0 "" "$work/renamed/nh" validate --strictness 1

# Eight processes at most for the user: validate cannot start 64 threads and
# says so; render does with the threads it gets.
as_user=()
(( EUID == 0 )) && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
limited=("${as_user[@]}" prlimit --nproc=8:8)
expect 1 "cannot start 64 threads" "${limited[@]}" "$copy" validate --strictness 1 --threads 64
for render in "render --size 64x32" "render --size 64x32 --type double" "render --size 64x32 --type double --depth 8" \
              "render --size 64x32 --type double --colormap viridis"; do
  expect 0 "" "${limited[@]}" "$copy" $render --threads 64 -o "$work/limited.png"
done
expect 0 "" "${limited[@]}" "$copy" gallery -o "$work/gallery"

# A small stack, where ls and python3 still run: no command keeps a large
# buffer on it. A sanitizer's own frames need more than that.
if ! ldd "$nodehost" 2>/dev/null | grep -qE 'lib(a|t|ub)san'; then
  for command in "list" "list --json" "eval Real\ Power --set Base=2" "batch" "render --size 64x32 -o $work/small.png" \
                 "validate --strictness 1"; do
    expect 0 "" bash -c "ulimit -s 100; echo '$request' | $nodehost $command >/dev/null"
  done
fi

# Interactive: each answer comes while standard input is still open, before
# the next request is written.
coproc NH { "$nodehost" batch; }
batch_pid=$NH_PID  # bash unsets NH_PID once the coprocess has ended
for base in 2 3; do
  echo "{\"node\": \"Real Power\", \"set\": {\"Base\": $base}}" >&"${NH[1]}"
  answer=
  read -t 10 -r answer <&"${NH[0]}"
  if [[ $answer != "{\"value\":$base.0}" ]]; then
    echo "FAIL: batch did not answer request $base while its input stayed open: \"$answer\""
    failed=1
  fi
done
exec {NH[1]}>&-
wait "$batch_pid" || { echo "FAIL: batch did not end with status 0 at the end of its input"; failed=1; }

if (( failed )); then exit 1; fi
echo "nodehost: unwritable output, unreadable input, truncated modules, relative paths and a process limit behave"
