#!/usr/bin/env bash
# The sg backend under a real Linux kernel: QEMU boots Debian's cloud kernel with a
# small initramfs (busybox as the shell, drvbench and the libraries it needs) and
# two scsi-hd disks on a virtio-scsi-pci adapter; the guest's init loads the SCSI
# modules, runs drvbench on /dev/sg0 and /dev/sdb (reached through its sg node)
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
# 512 bytes on the flexible disk page 05h, in PARMS and in ADDRESS both ways.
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
for applet in sh mount insmod sleep poweroff cat cmp; do ln -s busybox "$ROOTFS/bin/$applet"; done
cp "$DRVBENCH" "$ROOTFS/bin/drvbench"
for lib in $(ldd "$DRVBENCH" | grep -o '/[^ ]*'); do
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
# The disks by their SCSI IDs: the sd names are given as the disks' probes end,
# which run at once and may end in either order, so sdb can be the disk of ID 0.
generic0=/sys/bus/scsi/devices/*:0:0:0/scsi_generic/sg*
block1=/sys/bus/scsi/devices/*:0:1:0/block/sd*
tries=0
while ! [ -e \$generic0 -a -e \$block1 ] && [ \$tries -lt 100 ]; do sleep 0.1; tries=\$((tries + 1)); done
generic0=\$(echo \$generic0)
block1=\$(echo \$block1)
cd /tmp
echo "=== guest start"
# Through a pipe: the serial console is a terminal, and the output is compared as text.
HOME=/tmp SCSIMGR="0:0=sg:/dev/\${generic0##*/} 0:1=sg:/dev/\${block1##*/}" drvbench </guest.in | cat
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
if ! cmp -s "$DIR/d0.img" "$DIR/d0.orig"; then
  echo "FAILED: the first disk changed"
  status=1
fi
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
