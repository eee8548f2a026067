#!/usr/bin/env bash
# The sg backend under a real Linux kernel: QEMU boots Debian's cloud kernel with a
# small initramfs (busybox as the shell, drvbench, sg3_utils' sg_readcap, sg_modes
# and sg_decode_sense and the libraries they need) and five scsi-hd disks on a
# virtio-scsi-pci adapter; the guest's init loads the SCSI modules, runs drvbench
# on the sg node of ID 0, the disk of ID 1 (reached through its sg node) and the
# sg nodes of IDs 2, 3 and 4
# with the commands of guest.in, and powers off. Its output comes back on the
# serial console and is compared with guest.out; what the guest wrote is looked
# for in the disk images.
#
# What guest.out holds, as QEMU's scsi-hd answers: vendor QEMU, product QEMU
# HARDDISK, revision 2.5+, SPC-3 with synchronous transfer and command queuing; the
# serial numbers given below (10 characters, the length the console accepts); 2048
# blocks of 512 bytes; block 7 of the first disk as written here; DISKCOPY 0,1 of
# all 2048 blocks in 16 commands of 127 blocks (65535 div 512) at 0, 127, ... 1905
# and one of 16 blocks at 2032, with the times it began and ended masked here; the
# guest's cmp of the two disks over those blocks finding them different before
# the copy (block 7 and blocks 8-2047 hold data) and the same after (the page
# cache dropped first: the copy wrote through SG_IO, past the cache of /dev/sdb);
# TARGET 0 again, since the copy leaves the destination current; a device reset
# and a bus reset (the kernel resets what virtio-scsi can) each leave the
# power-on/reset unit attention for the next command; a read at block 2048 is
# refused with ILLEGAL REQUEST, LBA out of range; the layout QEMU gives without a
# format device page, cylinders and heads on page 04h and 63 sectors per track of
# 512 bytes on the flexible disk page 05h, in PARMS and in ADDRESS both ways; a READ DATA
# sweep with a queue depth of 8 over the second disk, 128 commands of 16 blocks,
# whose trace shows the eighth request slot used for every eighth command (16 of
# them), so eight were on the sg node at once; a
# third disk of 512 blocks of 4096 bytes (logical_block_size=4096), whose READ
# CAPACITY sg_readcap (sg3_utils, in the guest too) confirms, written at its last
# two blocks with one WRITE DATA of 8192 bytes and read back; a fourth disk of
# 3 TiB (a sparse file, 6,442,450,944 blocks) whose READ CAPACITY comes from READ
# CAPACITY(16) and agrees with sg_readcap --16 run in the guest, and a WRITE DATA
# at block 6,442,450,942 (WRITE(16)) found at its place in the file; the same
# block and the last one read back (READ(16)) over a buffer of ones, WRITE FILE's
# bytes counted in the guest: 512 of A5h, 512 of zero; a read at block
# 6,442,450,944, one past the end, whose report goes to a file through OUTPUT:
# the guest shows the file, then hands the hex bytes of its "Sense bytes (hex)"
# dump to sg_decode_sense, which must name the same key (Illegal Request) and
# code (21h/00h, Logical block address out of range, drvbench's "Illegal Block
# Address"); MODE SENSE 0,63 of that disk beside sg_modes -a on it: the 8-byte
# block descriptor (no block count in 24 bits, blocks of 0200h), page 01h byte 2
# 80h and bytes 3-11 zero, page 04h cylinders 003FFFh at bytes 2-4, 16 heads at
# byte 5, rotation rate 1518h at bytes 20-21, page 05h byte for byte (drvbench's
# Byte 2..31 lines are sg_modes' row of that page from its third byte), page 08h
# byte 2 04h (write cache enabled) and the rest zero; and a fifth disk of 512
# blocks of 4096 bytes, zero, onto which DISKCOPY 2,4 copies the third (blocks
# 0-509 numbered here, 510-511 written by drvbench) in 34 commands of 15 blocks
# (65535 div 4096) and one of 2, after which the two images are the same.
#
#   run.sh DRVBENCH CACHE_DIR
#
# The kernel is not installed on the machine: `apt-get download` fetches
# linux-image-cloud-amd64 and the versioned image it depends on into CACHE_DIR,
# and dpkg-deb -x unpacks them there once.
# Exit 77 (skipped) when QEMU, busybox-static or the kernel package cannot be had.
set -u
DRVBENCH=$1 CACHE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
MODULES="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci scsi_common scsi_mod sd_mod sg virtio_scsi"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)"
BUSYBOX=/bin/busybox
[ -x "$BUSYBOX" ] && file -L "$BUSYBOX" 2>/dev/null | grep -q 'statically linked' ||
  { BUSYBOX=$(command -v busybox) && ldd "$BUSYBOX" 2>&1 | grep -q 'not a dynamic'; } ||
  skip "no statically linked busybox (Debian package busybox-static)"

# The kernel, fetched and unpacked once.
mkdir -p "$CACHE"
KERNEL=$(ls "$CACHE"/root/boot/vmlinuz-* 2>/dev/null | head -n 1)
if [ -z "$KERNEL" ]; then
  (
    cd "$CACHE" || exit 1
    apt-get download linux-image-cloud-amd64 >/dev/null 2>&1 || exit 1
    image=$(dpkg-deb -f linux-image-cloud-amd64_*.deb Depends | sed 's/[ ,(].*//')
    apt-get download "$image" >/dev/null 2>&1 || exit 1
    dpkg-deb -x "$image"_*.deb root
  ) || skip "the kernel package linux-image-cloud-amd64 could not be downloaded"
  KERNEL=$(ls "$CACHE"/root/boot/vmlinuz-* | head -n 1)
fi
MODDIR=$(ls -d "$CACHE"/root/lib/modules/* | head -n 1)

DIR=$(mktemp -d "${TMPDIR:-/tmp}/drvbench-qemu.XXXXXX")
[ -n "${DRVBENCH_KEEP:-}" ] || trap 'rm -rf "$DIR"' EXIT

# The initramfs: busybox, drvbench with the libraries it loads, the modules, init.
ROOTFS=$DIR/rootfs
mkdir -p "$ROOTFS"/{bin,dev,proc,sys,tmp,modules}
cp "$BUSYBOX" "$ROOTFS/bin/busybox"
for applet in sh mount insmod sleep poweroff cat cmp sort uniq sed grep cut; do ln -s busybox "$ROOTFS/bin/$applet"; done
# sg3_utils' tools give a second opinion on the same disks, from the guest too.
SG_TOOLS=
for tool in sg_readcap sg_modes sg_decode_sense; do
  found=$(command -v $tool) || skip "$tool is not installed (Debian package sg3-utils)"
  cp "$found" "$ROOTFS/bin/$tool"
  SG_TOOLS="$SG_TOOLS $found"
done
cp "$DRVBENCH" "$ROOTFS/bin/drvbench"
# (ldd of several files heads each one's list with its name and a colon.)
for lib in $(ldd "$DRVBENCH" $SG_TOOLS | grep -v ':$' | grep -o '/[^ ]*' | sort -u); do
  mkdir -p "$ROOTFS$(dirname "$lib")"
  cp -L "$lib" "$ROOTFS$lib"
done
for module in $MODULES; do
  found=$(find "$MODDIR" -name "$module.ko*" | head -n 1)
  [ -n "$found" ] || skip "the kernel package has no module $module"
  cp "$found" "$ROOTFS/modules/$module.ko"
done
cp "$HERE/guest.in" "$ROOTFS/guest.in"
cat >"$ROOTFS/init" <<INIT
#!/bin/sh
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $MODULES; do insmod /modules/\$module.ko; done
# The kernel names disks and sg nodes in the order their probes finish, which
# varies on a loaded host: the script reaches each disk by its SCSI ID, through
# the names sysfs gives (SG0 and SD0 for ID 0, SD1 for ID 1, SG2, SG3 and SG4 for IDs 2-4).
unit() { echo /sys/bus/scsi/devices/*:0:\$1:0; }
name() { for entry in \$1/*; do echo /dev/\${entry##*/}; done; }
tries=0
while ! [ -e \$(unit 0)/scsi_generic -a -e \$(unit 0)/block -a -e \$(unit 1)/block -a -e \$(unit 2)/scsi_generic -a -e \$(unit 3)/scsi_generic -a -e \$(unit 4)/scsi_generic ] &&
  [ \$tries -lt 100 ]; do sleep 0.1; tries=\$((tries + 1)); done
export SG0=\$(name \$(unit 0)/scsi_generic) SD0=\$(name \$(unit 0)/block) SD1=\$(name \$(unit 1)/block)
export SG2=\$(name \$(unit 2)/scsi_generic) SG3=\$(name \$(unit 3)/scsi_generic) SG4=\$(name \$(unit 4)/scsi_generic)
while ! [ -e \$SG0 -a -e \$SD0 -a -e \$SD1 -a -e \$SG2 -a -e \$SG3 -a -e \$SG4 ] && [ \$tries -lt 200 ]; do
  sleep 0.1; tries=\$((tries + 1)); done
cd /tmp
echo "=== guest start"
# Through a pipe: the serial console is a terminal, and the output is compared as text.
HOME=/tmp DRVBENCH_TRACE=/tmp/trace SCSIMGR="0:0=sg:\$SG0 0:1=sg:\$SD1 0:2=sg:\$SG2 0:3=sg:\$SG3 0:4=sg:\$SG4" drvbench </guest.in | cat
echo "=== guest end"
poweroff -f
INIT
chmod +x "$ROOTFS/init"
(cd "$ROOTFS" && find . | "$BUSYBOX" cpio -o -H newc 2>/dev/null) >"$DIR/initrd"

# The disks: 2048 blocks each; the first holds a recognisable block 7 and, in
# blocks 8-2047, a numbered line in every 8 bytes, so that no two blocks the copy
# reaches there are alike.
head -c $((2048 * 512)) /dev/zero >"$DIR/d0.img"
head -c $((2048 * 512)) /dev/zero >"$DIR/d1.img"
printf 'QEMU DISK 0 BLOCK 7.' | dd of="$DIR/d0.img" bs=512 seek=7 conv=notrunc status=none
awk 'BEGIN { for (i = 0; i < 2040 * 64; i++) printf "%07d\n", i }' |
  dd of="$DIR/d0.img" bs=512 seek=8 conv=notrunc status=none
cp "$DIR/d0.img" "$DIR/d0.orig"
# The disks of 4096-byte blocks: 512 of them each; the first holds a numbered
# line in every 8 bytes of blocks 0-509, so that no two of its blocks are alike,
# the second is zero.
awk 'BEGIN { for (i = 0; i < 510 * 512; i++) printf "%07d\n", i }' >"$DIR/d2.img"
head -c $((2 * 4096)) /dev/zero >>"$DIR/d2.img"
cp "$DIR/d2.img" "$DIR/d2.orig"
head -c $((512 * 4096)) /dev/zero >"$DIR/d4.img"
# A sparse 3 TiB disk: 6,442,450,944 blocks, more than READ CAPACITY(10) counts.
truncate -s 3T "$DIR/d3.img"

accel=tcg
# KVM is not used: where the machine is itself a guest it may be there and still
# not run a guest, and software emulation boots this one in seconds. On a loaded
# machine it takes many times that; the limit is only there to end a guest that
# hangs, well inside the test's own.
timeout 150 qemu-system-x86_64 -machine "accel=$accel" -m 512 -nodefaults -display none -no-reboot \
  -kernel "$KERNEL" -initrd "$DIR/initrd" -append "console=ttyS0 loglevel=1 panic=-1" \
  -serial "file:$DIR/console" \
  -device virtio-scsi-pci,id=scsi0 \
  -drive "file=$DIR/d0.img,if=none,format=raw,id=d0" -device scsi-hd,bus=scsi0.0,drive=d0,scsi-id=0,lun=0,serial=QEMUDISK00 \
  -drive "file=$DIR/d1.img,if=none,format=raw,id=d1" -device scsi-hd,bus=scsi0.0,drive=d1,scsi-id=1,lun=0,serial=QEMUDISK01 \
  -drive "file=$DIR/d2.img,if=none,format=raw,id=d2" \
  -device scsi-hd,bus=scsi0.0,drive=d2,scsi-id=2,lun=0,serial=QEMUDISK02,logical_block_size=4096,physical_block_size=4096 \
  -drive "file=$DIR/d3.img,if=none,format=raw,id=d3" -device scsi-hd,bus=scsi0.0,drive=d3,scsi-id=3,lun=0,serial=QEMUDISK03 \
  -drive "file=$DIR/d4.img,if=none,format=raw,id=d4" \
  -device scsi-hd,bus=scsi0.0,drive=d4,scsi-id=4,lun=0,serial=QEMUDISK04,logical_block_size=4096,physical_block_size=4096 \
  >"$DIR/qemu.log" 2>&1
tr -d '\r' <"$DIR/console" | sed -n '/^=== guest start$/,/^=== guest end$/p' | sed '1d;$d' |
  sed -E -e 's/\([ 0-9][0-9]:[0-9]{2}:[0-9]{2}\.[0-9]{2}\)/(hh:mm:ss.cc)/' >"$DIR/got"

status=0
if ! diff -u "$HERE/guest.out" "$DIR/got"; then
  echo "FAILED: the guest's output differs (above); its console:"
  tr -d '\r' <"$DIR/console" | tail -n 40
  cat "$DIR/qemu.log"
  status=1
fi
# What the guest wrote: the first disk copied to the second with DISKCOPY, then with
# WRITE DATA a FILL pattern over blocks 0-9 of the second disk; the first unchanged.
want=$(printf '%2560s' | sed 's/ /a55a/g')
got=$(od -A n -v -t x1 -N 5120 "$DIR/d1.img" | tr -d ' \n')
if [ "$got" != "$want" ]; then
  echo "FAILED: blocks 0-9 of the second disk do not hold the pattern written"
  status=1
fi
if ! cmp -s -i 5120:5120 "$DIR/d1.img" "$DIR/d0.img"; then
  echo "FAILED: blocks 10-2047 of the second disk are not those of the first"
  status=1
fi
# On the disk of 4096-byte blocks a FILL pattern over its last two blocks, 510 and
# 511, and blocks 0-509 as they were written here.
want=$(printf '%4096s' | sed 's/ /01a5/g')
got=$(od -A n -v -t x1 -j $((510 * 4096)) -N 8192 "$DIR/d2.img" | tr -d ' \n')
if [ "$got" != "$want" ] || ! cmp -s -n $((510 * 4096)) "$DIR/d2.img" "$DIR/d2.orig"; then
  echo "FAILED: the disk of 4096-byte blocks does not hold the pattern at blocks 510-511 alone"
  status=1
fi
# DISKCOPY 2,4 after that write: the second disk of 4096-byte blocks is the first.
if ! cmp -s "$DIR/d4.img" "$DIR/d2.img"; then
  echo "FAILED: the second disk of 4096-byte blocks is not a copy of the first"
  status=1
fi
# The 3 TiB disk: the block written at 6,442,450,942 is at that block's byte
# offset of its file (dd's skip counts blocks beyond 2^32), and the last block
# after it is still zero.
got=$(dd if="$DIR/d3.img" bs=512 skip=6442450942 count=2 status=none | od -A n -v -t x1 | tr -d ' \n')
want=$(printf '%512s' | sed 's/ /a5/g')$(printf '%512s' | sed 's/ /00/g')
if [ "$got" != "$want" ]; then
  echo "FAILED: blocks 6442450942-6442450943 of the 3 TiB disk do not hold A5h then zeros"
  status=1
fi
if ! cmp -s "$DIR/d0.img" "$DIR/d0.orig"; then
  echo "FAILED: the first disk changed"
  status=1
fi
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
