#!/usr/bin/env bash
# The iSCSI backend against tgt: a tgtd of its own on 127.0.0.1 and a free port,
# one target with two logical units on temporary backing files and one that asks
# for CHAP, driven through the real drvbench by the scenarios beside this file.
#
#   run.sh DRVBENCH SCENARIO_RUNNER SIM_TOOL
#   run.sh --setup    sets everything up, prints the directory and the port, and
#                     leaves tgtd running, to try the scenarios' lines by hand
#
# The scenarios are .scn files (tests/scenarios/scenario_runner.cpp) in which
# @DIR@ (this run's directory, with the helper scripts and the backing files),
# @PORT@, @IQN@ and the CHAP values stand for this run's values. Their stdin
# stops, kills and restarts tgtd and compares the backing files through the
# console's DOS pass-through, which runs lines no command fits with /bin/sh; the
# helper scripts are on the PATH the scenarios give, since a line holds at most
# 72 characters.
# Exit 77 (skipped) only when tgtd cannot run here at all.
set -u
SETUP_ONLY=
if [ "${1:-}" = --setup ]; then
  SETUP_ONLY=yes
else
  DRVBENCH=$1 RUNNER=$2 SIM_TOOL=$3
fi
HERE=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v tgtd >/dev/null && command -v tgtadm >/dev/null ||
  skip "tgtd and tgtadm are not installed (Debian package tgt)"

DIR=$(mktemp -d "${TMPDIR:-/tmp}/drvbench-tgt.XXXXXX")
cleanup() {
  if [ -s "$DIR/tgtd.pid" ]; then
    kill -CONT "$(cat "$DIR/tgtd.pid")" 2>/dev/null
    kill -KILL "$(cat "$DIR/tgtd.pid")" 2>/dev/null
  fi
  rm -rf "$DIR"
}
trap cleanup EXIT

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The backing files: 8192 and 4096 blocks of 512 bytes, zero but for one
# recognisable block each, and a small one behind CHAP. Blocks 100-4095 of the
# first hold a numbered line in every 8 bytes, so that no two of the blocks a
# DISKCOPY to the second reaches are alike.
head -c $((8192 * 512)) /dev/zero >"$DIR/a.img"
head -c $((4096 * 512)) /dev/zero >"$DIR/b.img"
head -c $((1024 * 512)) /dev/zero >"$DIR/c.img"
# One that answers in descriptor-format sense data (tgt's sense_format=1).
head -c $((2048 * 512)) /dev/zero >"$DIR/d.img"
awk 'BEGIN { for (i = 0; i < 3996 * 64; i++) printf "%07d\n", i }' |
  dd of="$DIR/a.img" bs=512 seek=100 conv=notrunc status=none
printf 'TGT LUN 1 BLOCK 5000.' | dd of="$DIR/a.img" bs=512 seek=5000 conv=notrunc status=none
printf 'TGT LUN 2 BLOCK TEN.' | dd of="$DIR/b.img" bs=512 seek=10 conv=notrunc status=none
# Sparse ones of more blocks than a positive 32-bit number holds: 1.5 TiB
# (3,221,225,472 blocks) and two of 3 TiB, more than READ CAPACITY(10) can count.
# tgt lays their 512-byte blocks on physical blocks of the file system's 4096 bytes.
truncate -s 1536G "$DIR/large.img"
truncate -s 3T "$DIR/huge.img"
truncate -s 3T "$DIR/huge2.img"
# Two of 4096-byte blocks: 4096 blocks (16 MiB) and 200, zero but for one block.
head -c $((4096 * 4096)) /dev/zero >"$DIR/k4.img"
head -c $((200 * 4096)) /dev/zero >"$DIR/k4b.img"
printf 'TGT 4K LUN 2 BLOCK 7.' | dd of="$DIR/k4b.img" bs=4096 seek=7 conv=notrunc status=none
cp "$DIR/a.img" "$DIR/a.orig"
cp "$DIR/b.img" "$DIR/b.orig"

IQN=iqn.2026-01.org.drvbench.test:disks
CHAP_USER=bench
CHAP_SECRET=Drvbench-Chap-77

# tgt-up: whether the tgtd last started still runs. An ended one nobody has reaped
# (tgtd is started in the background of a shell that ends, and where the init
# process reaps no orphans it stays so) is a zombie: it answers kill -0 but holds
# no socket and serves nothing.
cat >"$DIR/tgt-up" <<SCRIPT
#!/bin/sh
state=\$(cut -d' ' -f3 "/proc/\$(cat "$DIR/tgtd.pid" 2>/dev/null)/stat" 2>/dev/null)
[ -n "\$state" ] && [ "\$state" != Z ]
SCRIPT
# tgt-start: starts tgtd, waits for its portal (up to 30 s: a loaded machine is slow
# to bring it up) and sets the targets up again; run by this script first and by the
# scenarios after they killed it. A tgtd killed just before may still be ending, and
# while it holds the portal or the control socket a new one cannot open them and
# ends at once: its end is waited for first, and a new one that ends before its
# portal answers is started again.
cat >"$DIR/tgt-start" <<SCRIPT
#!/bin/sh
cd "$DIR" || exit 1
tries=0
while [ -s tgtd.pid ] && ./tgt-up && [ \$tries -lt 300 ]; do sleep 0.1; tries=\$((tries + 1)); done
up=
for start in 1 2 3 4 5; do
  tgtd -f -C \$(cat port) --iscsi portal=127.0.0.1:\$(cat port) >>tgtd.log 2>&1 &
  echo \$! >tgtd.pid
  tries=0
  until bash -c "exec 3<>/dev/tcp/127.0.0.1/\$(cat port)" 2>/dev/null; do
    tries=\$((tries + 1))
    [ \$tries -gt 300 ] && exit 1
    ./tgt-up || continue 2
    sleep 0.1
  done
  up=yes
  break
done
[ -n "\$up" ] || exit 1
adm() { tgtadm -C \$(cat port) --lld iscsi "\$@" >>tgtd.log 2>&1; }
adm --op new --mode target --tid 1 -T $IQN &&
adm --op new --mode logicalunit --tid 1 --lun 1 -b "$DIR/a.img" &&
adm --op new --mode logicalunit --tid 1 --lun 2 -b "$DIR/b.img" &&
adm --op bind --mode target --tid 1 -I ALL &&
adm --op new --mode target --tid 2 -T $IQN-chap &&
adm --op new --mode logicalunit --tid 2 --lun 1 -b "$DIR/c.img" &&
adm --op bind --mode target --tid 2 -I ALL &&
adm --op new --mode account --user $CHAP_USER --password $CHAP_SECRET &&
adm --op bind --mode account --tid 2 --user $CHAP_USER &&
adm --op new --mode target --tid 3 -T $IQN-large &&
adm --op new --mode logicalunit --tid 3 --lun 1 -b "$DIR/large.img" &&
adm --op new --mode logicalunit --tid 3 --lun 2 -b "$DIR/huge.img" &&
adm --op new --mode logicalunit --tid 3 --lun 3 -b "$DIR/huge2.img" &&
adm --op bind --mode target --tid 3 -I ALL &&
adm --op new --mode target --tid 4 -T $IQN-dsense &&
adm --op new --mode logicalunit --tid 4 --lun 1 -b "$DIR/d.img" &&
adm --op update --mode logicalunit --tid 4 --lun 1 --params sense_format=1 &&
adm --op bind --mode target --tid 4 -I ALL &&
adm --op new --mode target --tid 5 -T $IQN-4k &&
adm --op new --mode logicalunit --tid 5 --lun 1 -b "$DIR/k4.img" --blocksize 4096 &&
adm --op new --mode logicalunit --tid 5 --lun 2 -b "$DIR/k4b.img" --blocksize 4096 &&
adm --op bind --mode target --tid 5 -I ALL
SCRIPT
# tgt-kill-soon: in the background of a long sweep, stops tgtd so that a command
# is surely waiting for it, then kills it under that command.
cat >"$DIR/tgt-kill-soon" <<SCRIPT
#!/bin/sh
sleep 1
kill -STOP \$(cat "$DIR/tgtd.pid")
sleep 0.5
kill -KILL \$(cat "$DIR/tgtd.pid")
SCRIPT
# tgt-hang and tgt-resume: a portal that takes connections and never answers.
printf '#!/bin/sh\nkill -STOP $(cat "%s/tgtd.pid")\n' "$DIR" >"$DIR/tgt-hang"
printf '#!/bin/sh\nkill -CONT $(cat "%s/tgtd.pid")\n' "$DIR" >"$DIR/tgt-resume"
# same A B FIRST COUNT: whether COUNT bytes from FIRST agree in backing files A and B.
cat >"$DIR/same" <<SCRIPT
#!/bin/sh
if cmp -s -i "\$3:\$3" -n "\$4" "$DIR/\$1" "$DIR/\$2"; then echo same; else echo different; fi
SCRIPT
# pattern FILE FIRST COUNT HEX: whether COUNT bytes from FIRST of backing file FILE
# repeat the bytes HEX.
cat >"$DIR/pattern" <<SCRIPT
#!/bin/sh
want=\$(printf "%\$(( \$3 / (\${#4} / 2) ))s" | sed "s/ /\$4/g")
got=\$(od -A n -v -t x1 -j "\$2" -N "\$3" "$DIR/\$1" | tr -d ' \\n')
if [ "\$got" = "\$want" ]; then echo "\$4 repeated"; else echo "not \$4 repeated"; fi
SCRIPT
# bytes FILE BLOCK: the distinct byte values of one 512-byte block of backing file
# FILE (dd, whose skip holds beyond 2^32 blocks of 512 bytes).
cat >"$DIR/bytes" <<SCRIPT
#!/bin/sh
dd if="$DIR/\$1" bs=512 skip="\$2" count=1 status=none | od -A n -v -t x1 | tr -s ' ' '\\n' | grep . | sort -u | paste -sd ' '
SCRIPT
# chap-debug right|wrong: a second console logs in to the CHAP target with the
# right secret or a wrong one (Debug-Wrong-Secret-5) and libiscsi's own log on;
# its output and the log go to the current directory, and it tells whether libiscsi
# logged and how many logins succeeded.
cat >"$DIR/chap-debug" <<SCRIPT
#!/bin/sh
if [ "\$1" = right ]; then secret=$CHAP_SECRET; else secret=Debug-Wrong-Secret-5; fi
echo "TEST UNIT READY" | SCSIMGR="0:0=iscsi://$CHAP_USER@127.0.0.1:\$(cat "$DIR/port")/$IQN-chap/1" \\
  SCSIMGR_CHAP_SECRET=\$secret LIBISCSI_DEBUG=10 "${DRVBENCH:-drvbench}" >"debug-\$1.out" 2>"debug-\$1.log"
grep -q '^libiscsi:' "debug-\$1.log" && echo "libiscsi logged, logins: \$(grep -c 'login successful' "debug-\$1.log")"
SCRIPT
# vpd PAGE: libiscsi's iscsi-inq decoding vital product data page PAGE (decimal)
# of the first unit, a second opinion on what drvbench shows of it.
cat >"$DIR/vpd" <<SCRIPT
#!/bin/sh
iscsi-inq -e 1 -c "\$1" "iscsi://127.0.0.1:\$(cat "$DIR/port")/$IQN/1"
SCRIPT
# readcap16 TARGET LUN: libiscsi's iscsi-readcapacity16 on unit LUN of target
# $IQN-TARGET (large, 4k), a second opinion on what drvbench's READ CAPACITY shows.
cat >"$DIR/readcap16" <<SCRIPT
#!/bin/sh
iscsi-readcapacity16 "iscsi://127.0.0.1:\$(cat "$DIR/port")/$IQN-\$1/\$2"
SCRIPT
# blocks4k FILE FIRST COUNT: the distinct lines of a hex dump of COUNT 4096-byte
# blocks from FIRST of backing file FILE.
cat >"$DIR/blocks4k" <<SCRIPT
#!/bin/sh
dd if="$DIR/\$1" bs=4096 skip="\$2" count="\$3" status=none | od -A n -v -t x1 | sort -u
SCRIPT
# dumped-sense FILE: the bytes of the "Sense bytes (hex)" dump the console wrote
# into report file FILE, taken from the columns of the dump's hex part (the text
# column beside them could look like hex), for sg_decode_sense's second opinion.
cat >"$DIR/dumped-sense" <<'SCRIPT'
#!/bin/sh
awk '/^Sense bytes \(hex\):/ { on = 1; next }
     /^Sense Key/ { on = 0 }
     on && /^ *[0-9]+: / { printf "%s", substr($0, 7, 48) }' "$1" | tr -s ' ' | sed 's/^ //; s/ $//'
echo
SCRIPT
# filebytes FILE BS FIRST COUNT: COUNT blocks of BS bytes from FIRST of backing
# file FILE as one decimal number a line, the form WRITE FILE writes.
cat >"$DIR/filebytes" <<SCRIPT
#!/bin/sh
dd if="$DIR/\$1" bs="\$2" skip="\$3" count="\$4" status=none | od -A n -v -t u1 | tr -s ' ' '\\n' | grep .
SCRIPT
chmod +x "$DIR"/tgt-* "$DIR/same" "$DIR/pattern" "$DIR/bytes" "$DIR/chap-debug" "$DIR/vpd" "$DIR/readcap16" "$DIR/blocks4k" \
  "$DIR/dumped-sense" "$DIR/filebytes"

# A free port: one nobody listens at, where tgtd then comes up.
started=
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + (RANDOM * 7 + $$ + attempt) % 30000))
  listening "$port" && continue
  echo "$port" >"$DIR/port"
  if "$DIR/tgt-start"; then
    started=yes
    break
  fi
  [ -s "$DIR/tgtd.pid" ] && kill -KILL "$(cat "$DIR/tgtd.pid")" 2>/dev/null
done
if [ -z "$started" ]; then
  skip "tgtd cannot run here: $(tail -n 3 "$DIR/tgtd.log" 2>/dev/null | tr '\n' ' ')"
fi
PORT=$(cat "$DIR/port")
if [ -n "$SETUP_ONLY" ]; then
  trap - EXIT
  echo "DIR=$DIR PORT=$PORT IQN=$IQN (stop: kill \$(cat $DIR/tgtd.pid))"
  exit 0
fi

status=0
for scenario in "$HERE"/*.scn; do
  sed -e "s|@DIR@|$DIR|g" -e "s|@PORT@|$PORT|g" -e "s|@IQN@|$IQN|g" \
      -e "s|@CHAP_USER@|$CHAP_USER|g" -e "s|@CHAP_SECRET@|$CHAP_SECRET|g" \
      "$scenario" >"$DIR/$(basename "$scenario")"
  # A scenario that killed tgtd and failed before it restarted it leaves it down.
  "$DIR/tgt-up" || "$DIR/tgt-start"
  "$RUNNER" "$DRVBENCH" "$SIM_TOOL" "$DIR/$(basename "$scenario")" || status=1
done
exit $status
