#!/usr/bin/env bash
# Rebuilds resources/Michroma-Regular.ttf and resources/Michroma-OFL.txt from the npm package
# @fontsource/michroma. The package ships only web fonts (latin subset), so the regular 400
# woff2 is converted back to TrueType with fonttools. Not run by the build: the result is
# committed, and this script records where it came from.
#
# Needs: npm, and a Python 3 with fonttools and brotli (Debian: python3-fonttools python3-brotli).
# Usage: scripts/make-font.sh [package version, default 5.3.0]
set -euo pipefail

version="${1:-5.3.0}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
resources="${repo}/resources"

# Debian's interpreter has the fonttools package even when another python3 comes first on PATH.
python="/usr/bin/python3"
[ -x "${python}" ] || python="python3"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

(cd "${work}" && npm pack --silent "@fontsource/michroma@${version}" > /dev/null)
tar -xzf "${work}/fontsource-michroma-${version}.tgz" -C "${work}"

"${python}" - "${work}/package/files/michroma-latin-400-normal.woff2" "${resources}/Michroma-Regular.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
PY

cp "${work}/package/LICENSE" "${resources}/Michroma-OFL.txt"
echo "Wrote ${resources}/Michroma-Regular.ttf and Michroma-OFL.txt from @fontsource/michroma@${version}"
