#!/bin/sh
# Installs the build into a temporary prefix and checks that the program,
# its resources, the menu entry and the icon are in their usual places.
set -e
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvane2 share/quorvane2/images/OK_Status.png share/quorvane2/lang \
         share/applications/quorvane2.desktop share/icons/hicolor/scalable/apps/quorvane2.svg; do
    if [ ! -e "$prefix/$f" ]; then
        echo "missing after install: $f"
        exit 1
    fi
done
grep -q '^Exec=quorvane2' "$prefix/share/applications/quorvane2.desktop"
echo "install ok"
