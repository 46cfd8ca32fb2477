#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Boots Debian's own kernel under qemu (software emulation, no KVM needed) with a small
# initramfs and runs the kernel USB test inside it, where a USB gadget on dummy_hcd plays the
# thermometer (see tests/README.md).
#
# Usage: run_in_vm.sh [--pending CASES] WORK_DIR TEST_PROGRAM QEVCTL [GTEST_FILTER]
#   WORK_DIR      a folder of the build tree: the extracted kernel is kept there between runs
#   TEST_PROGRAM  the test program built for the VM; QEVCTL the command-line program
#   GTEST_FILTER  runs only these cases (a developer's shortcut; positive patterns only)
#   --pending     cases (Suite.Name, separated by ":") that state behaviour the library does
#                 not have yet: they run, and their failures are reported without failing the
#                 test; once one passes, the test fails until it is taken off the list
# Exit codes: 0 passed, 1 failed, 77 skipped (qemu or Debian's kernel cannot be had).
set -euo pipefail
pending=""
if [ "${1:-}" = --pending ]; then
  pending="$2"
  shift 2
fi
work="$1"
program="$(readlink -f "$2")"
qevctl="$(readlink -f "$3")"
filter="${4:-*}"
here="$(cd "$(dirname "$0")" && pwd)"
skip=77

skip() {
  echo "kernel test skipped: $*"
  exit "$skip"
}
fail() {
  echo "kernel test failed: $*" >&2
  exit 1
}

qemu="$(command -v qemu-system-x86_64 || true)"
[ -n "$qemu" ] || skip "qemu-system-x86_64 is not installed (scripts/install-deps installs qemu-system-x86)"
busybox="$(command -v busybox || true)"
[ -n "$busybox" ] || fail "busybox is missing (scripts/install-deps installs busybox-static)"
file -L "$busybox" | grep -q 'statically linked' ||
  fail "$busybox is not statically linked (install busybox-static)"
udevadm="$(command -v udevadm || true)"
[ -n "$udevadm" ] || fail "udevadm is missing (scripts/install-deps installs udev)"
mkdir -p "$work"
work="$(readlink -f "$work")"

# --- The kernel: vmlinuz and the modules the test needs, from Debian's package -------------
# The gadget side (dummy_hcd, libcomposite, usb_f_hid) and the host side (usbhid,
# hid-generic); the modules they depend on are found from each module's own list.
wanted=(dummy_hcd usb_f_hid usbhid hid-generic)

# Reads a module's "depends=" entry (comma-separated names).
depends_of() {
  objcopy -O binary --only-section=.modinfo "$1" /dev/stdout 2>/dev/null |
    tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',' ' '
}

# Extracts vmlinuz and the module closure of a kernel package into $1, with modules.order
# listing the modules in the order they must be loaded.
extract_kernel() {
  local deb="$1" into="$2" staging
  staging="$(mktemp -d "$work/extract.XXXXXX")"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$staging" --wildcards './boot/vmlinuz-*' \
    './lib/modules/*/kernel/drivers/usb/*' './lib/modules/*/kernel/drivers/hid/*' \
    './lib/modules/*/kernel/fs/configfs/*'
  mkdir -p "$staging/out"
  cp "$staging"/boot/vmlinuz-* "$staging/out/vmlinuz"
  declare -A path=()
  local ko
  while IFS= read -r ko; do
    local name
    name="$(basename "$ko" .ko)"
    path[$name]="$ko"
    path[${name//-/_}]="$ko"
  done < <(find "$staging/lib/modules" -name '*.ko')
  declare -A done_=()
  local order=()
  visit() {
    local name="$1" dep
    [ -n "${done_[$name]:-}" ] && return
    [ -n "${path[$name]:-}" ] || fail "the kernel package has no module $name"
    done_[$name]=1
    for dep in $(depends_of "${path[$name]}"); do visit "$dep"; done
    order+=("$name")
    cp "${path[$name]}" "$staging/out/$name.ko"
  }
  local name
  for name in "${wanted[@]}"; do visit "$name"; done
  printf '%s\n' "${order[@]}" > "$staging/out/modules.order"
  rm -rf "$into"
  mv "$staging/out" "$into"
  rm -rf "$staging"
}

# Debian's current kernel package (what linux-image-amd64 depends on); kept in the work
# folder once extracted, fetched again only when Debian has moved on to a newer one.
kernels="$work/linux"
mkdir -p "$kernels"
package="$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n 1 || true)"
kernel=""
if [ -n "$package" ] && [ -f "$kernels/$package/vmlinuz" ]; then
  kernel="$kernels/$package"
elif [ -n "$package" ]; then
  download="$(mktemp -d "$work/download.XXXXXX")"
  if (cd "$download" && apt-get download "$package" >"$download/log" 2>&1); then
    extract_kernel "$(ls "$download"/*.deb)" "$kernels/$package"
    kernel="$kernels/$package"
  else
    echo "apt-get download $package failed:"
    cat "$download/log"
  fi
  rm -rf "$download"
fi
if [ -z "$kernel" ]; then
  # Offline: an earlier download still boots.
  kernel="$(ls -d "$kernels"/linux-image-*/ 2>/dev/null | sort -V | tail -n 1 || true)"
  kernel="${kernel%/}"
fi
[ -n "$kernel" ] && [ -f "$kernel/vmlinuz" ] ||
  skip "Debian's kernel package cannot be had (apt-cache depends linux-image-amd64 found '${package}'; run apt-get update)"
echo "kernel: $(basename "$kernel")"

# --- The initramfs --------------------------------------------------------------------------
root="$work/initramfs"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,etc,lib/modules,lib/systemd}
cp "$busybox" "$root/bin/busybox"
cp "$udevadm" "$root/bin/udevadm"
ln -s /bin/udevadm "$root/lib/systemd/systemd-udevd"
cp "$kernel"/*.ko "$kernel/modules.order" "$root/lib/modules/"
cp "$here/vm_init.sh" "$root/init"
chmod +x "$root/init"
echo 'root:x:0:0:root:/:/bin/sh' > "$root/etc/passwd"
echo 'root:x:0:' > "$root/etc/group"

# A program and every shared library it loads, each at its own path, so that $ORIGIN search
# paths resolve inside the VM as they do here. Debug information is left out: it is most of
# the size, and the VM unpacks every byte.
copy_with_libraries() {
  local file lib
  for file in "$@"; do
    mkdir -p "$root$(dirname "$file")"
    objcopy --strip-debug "$file" "$root$file"
    while IFS= read -r lib; do
      [ -e "$root$lib" ] && continue
      mkdir -p "$root$(dirname "$lib")"
      objcopy --strip-debug "$lib" "$root$lib"
    done < <(ldd "$file" | sed -n 's/^.*=> \(\/[^ ]*\) .*$/\1/p; s/^[[:space:]]*\(\/[^ ]*\) (.*$/\1/p')
  done
}
copy_with_libraries "$program" "$qevctl" "$udevadm"
ln -s "$program" "$root/bin/qev-kernel-test"
ln -s "$qevctl" "$root/bin/qevctl"
image="$work/initramfs.cpio"
(cd "$root" && find . | "$busybox" cpio -o -H newc >"$image" 2>/dev/null)

# --- Boot -----------------------------------------------------------------------------------
# Two virtual CPUs: a write that hangs in the kernel must not stop the other threads. The
# console is the test's output; the init script ends it with one result line per phase.
console="$work/console.log"
echo "booting $(du -h "$image" | cut -f1) initramfs under $(basename "$qemu") (TCG)"
status=0
timeout 240 "$qemu" -machine pc,accel=tcg -cpu max -smp 2 -m 1024 -nographic -no-reboot \
  -nic none -kernel "$kernel/vmlinuz" -initrd "$image" \
  -append "console=ttyS0 quiet loglevel=4 panic=-1 rdinit=/init qev.filter=$filter" \
  </dev/null 2>&1 | tr -d '\r' | tee "$console" || status=$?
[ "$status" -eq 0 ] || fail "qemu ended with status $status (a time-out after 240 s is 124)"

# Each phase's program exits 0, or 1 when cases failed; anything else is a crash.
results="$(grep -E '^qev-kernel-test: phase [a-z-]+ exit [0-9]+$' "$console" || true)"
[ -n "$results" ] || fail "the VM ended without a result (see the console above)"
echo "$results"
if grep -Ev ' exit [01]$' <<<"$results" >/dev/null; then
  fail "the test program ended abnormally (see the console above)"
fi
failed="$(sed -n 's/^\[  FAILED  \] \([^ ]*\) ([0-9]* ms)$/\1/p' "$console" | sort -u)"
passed="$(sed -n 's/^\[       OK \] \([^ ]*\) ([0-9]* ms)$/\1/p' "$console" | sort -u)"
if grep -q ' exit 1$' <<<"$results" && [ -z "$failed" ]; then
  fail "a phase failed without a failed case (see the console above)"
fi
listed="$(tr ':' '\n' <<<"$pending" | sed '/^$/d' | sort -u)"
unexpected="$(comm -23 <(echo "$failed" | sed '/^$/d') <(echo "$listed" | sed '/^$/d'))"
fixed="$(comm -12 <(echo "$passed" | sed '/^$/d') <(echo "$listed" | sed '/^$/d'))"
expected="$(comm -12 <(echo "$failed" | sed '/^$/d') <(echo "$listed" | sed '/^$/d'))"
if [ -n "$expected" ]; then
  echo "pending cases, failing as expected until the library has their behaviour:"
  sed 's/^/  /' <<<"$expected"
fi
status=0
if [ -n "$unexpected" ]; then
  echo "failed:"
  sed 's/^/  /' <<<"$unexpected"
  status=1
fi
if [ -n "$fixed" ]; then
  echo "pending cases that pass now; take them off the pending list (tests/kernel/CMakeLists.txt):"
  sed 's/^/  /' <<<"$fixed"
  status=1
fi
exit "$status"
