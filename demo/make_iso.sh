#!/bin/sh
# make_iso.sh XORRISO ISO TREE: masters TREE into ISO. The system xorriso crashes now and then
# while writing, so a failed run is retried twice from an empty output.
xorriso=$1 iso=$2 tree=$3
for attempt in 1 2 3; do
  rm -f "$iso"
  "$xorriso" -as mkisofs -quiet -o "$iso" -V PSXZORV_DEMO -sysid PLAYSTATION "$tree" && exit 0
  echo "make_iso.sh: xorriso failed (attempt $attempt)" >&2
done
rm -f "$iso"
exit 1
