#!/bin/busybox sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The first process of the test VM (run_in_vm.sh builds the initramfs around it): mounts the
# kernel's file systems, loads the USB gadget and HID modules, runs the test program first with
# udevd and then without it, prints one result line per phase and powers the VM off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# /run and /tmp stay folders of the initramfs, which is writable: a build tree under /tmp is
# copied in at its own path and must stay visible.

while read -r module; do
  options=""
  # Two virtual host controllers with a gadget port each: two thermometers at once.
  [ "$module" = dummy_hcd ] && options="num=2"
  insmod "/lib/modules/$module.ko" $options || echo "qev-kernel-test: insmod $module failed"
done </lib/modules/modules.order
mount -t configfs configfs /sys/kernel/config

filter='*'
for word in $(cat /proc/cmdline); do
  case "$word" in qev.filter=*) filter="${word#qev.filter=}" ;; esac
done

export QEVCTL=/bin/qevctl HOME=/tmp

# One phase of the test program; a hang (a deadlock in the library) ends it after 90 s, so
# that the VM still reports and powers off.
run_phase() {
  name="$1"
  shift
  timeout 90 qev-kernel-test --gtest_color=no "$@"
  status=$?
  [ $status -eq 143 ] && echo "qev-kernel-test: phase $name did not end within 90 s"
  echo "qev-kernel-test: phase $name exit $status"
}

# Phase 1: udevd runs, as on a desktop, and the library's monitor hears every change.
/lib/systemd/systemd-udevd --daemon --resolve-names=never
i=0
while [ ! -e /run/udev/control ] && [ $i -lt 100 ]; do
  sleep 0.05
  i=$((i + 1))
done
run_phase with-udevd --gtest_filter="$filter-WithoutUdevd.*"

# Phase 2: as in a container or a minimal system that never started udevd.
case "$filter" in
  '*' | *WithoutUdevd*)
    udevadm control --exit
    rm -rf /run/udev
    run_phase without-udevd --gtest_filter="$filter-KernelUsb.*"
    ;;
esac
poweroff -f
