#!/usr/bin/env bash
# Sets up a fresh machine, builds everything, installs the two VST3 plug-ins into the user's
# VST3 folder and starts the standalone program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

vst3_dir="${HOME}/.vst3"
mkdir -p "$vst3_dir"
for bundle in "$build"/Quenzel_artefacts/*/VST3/Quenzel.vst3 "$build"/QuenzelFX_artefacts/*/VST3/"Quenzel FX.vst3"; do
    name="$(basename "$bundle")"
    rm -rf "${vst3_dir:?}/$name"
    cp -R "$bundle" "$vst3_dir/"
    echo "Installed $vst3_dir/$name"
done

exec "$build"/Quenzel_artefacts/*/Standalone/Quenzel "$@"
