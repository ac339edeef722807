#!/usr/bin/env bash
# Installs the build into a temporary staging folder (DESTDIR, prefix /usr)
# and checks that it holds exactly the programs, their man pages, the bash
# completion and the desktop integration files, and that AppStream accepts
# the installed tree as a whole.
#
# Usage: install_tree_test.sh <build-dir> <staging-dir> <libdir>
#   libdir: the build's library folder under the prefix (lib, or on Debian
#   for the prefix /usr lib/<multiarch triplet>), where the plot module goes.
set -euo pipefail
build=$1
stage=$2
libdir=$3
id=org.quorvane.quorvane

rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

tree=$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<EOT
usr/bin/quorvane
usr/bin/quorvane-cli
usr/$libdir/quorvane/libquorvane_plot.so
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/quorvane-cli
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/24x24/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/quorvane-cli.1
usr/share/man/man1/quorvane.1
usr/share/metainfo/$id.metainfo.xml
EOT
)
# The Python module, when the build has it, in Debian's python3 folder, with
# its types and its metadata.
python_module=$(cd "$build/python/quorvane" 2>/dev/null && ls _core.*.so 2>/dev/null || true)
if [ -n "$python_module" ]; then
  dist_info=$(cd "$build/python" && ls -d quorvane-*.dist-info)
  expected=$(LC_ALL=C sort <<EOT
$expected
usr/lib/python3/dist-packages/quorvane/__init__.py
usr/lib/python3/dist-packages/quorvane/_core.pyi
usr/lib/python3/dist-packages/quorvane/distributed.py
usr/lib/python3/dist-packages/quorvane/py.typed
usr/lib/python3/dist-packages/quorvane/$python_module
usr/lib/python3/dist-packages/$dist_info/METADATA
EOT
)
fi
if [ "$tree" != "$expected" ]; then
  echo "installed tree differs (- expected, + installed):" >&2
  diff <(echo "$expected") <(echo "$tree") >&2 || true
  exit 1
fi

for program in quorvane quorvane-cli; do
  [ -x "$stage/usr/bin/$program" ] || { echo "usr/bin/$program is not executable" >&2; exit 1; }
done

# Each icon size holds the image of that size.
for size in 16 24 32 48 256; do
  header=$(od -An -tx1 -j16 -N8 "$stage/usr/share/icons/hicolor/${size}x$size/apps/$id.png" | tr -d ' \n')
  printf -v want '%08x%08x' "$size" "$size"
  [ "$header" = "$want" ] || { echo "the ${size}x$size icon is not $size pixels square" >&2; exit 1; }
done

if [ -n "$python_module" ]; then
  PYTHONPATH=$stage/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import importlib.metadata
import quorvane
assert quorvane.run(seed=1).outcome == "finished"
assert importlib.metadata.version("quorvane") == quorvane.__version__
'
fi

if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$stage/usr" >&2
fi
