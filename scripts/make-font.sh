#!/usr/bin/env bash
# Rebuilds the embedded fonts in resources/ from the npm packages of the fontsource project:
# Michroma Regular (the headline face), Barlow Regular and Bold (body text) and Barlow
# Condensed Bold (titles and buttons), each with its package's licence text. The packages ship
# only web fonts (latin subset), so each woff2 is converted back to TrueType with fonttools.
# Not run by the build: the results are committed, and this script records where they came from.
#
# Needs: npm, and a Python 3 with fonttools and brotli (Debian: python3-fonttools python3-brotli).
# Usage: scripts/make-font.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
resources="${repo}/resources"

# Debian's interpreter has the fonttools package even when another python3 comes first on PATH.
python="/usr/bin/python3"
[ -x "${python}" ] || python="python3"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# package, version, web font file, TrueType file, licence file
faces=(
    "michroma 5.3.0 michroma-latin-400-normal.woff2 Michroma-Regular.ttf Michroma-OFL.txt"
    "barlow 5.3.0 barlow-latin-400-normal.woff2 Barlow-Regular.ttf Barlow-OFL.txt"
    "barlow 5.3.0 barlow-latin-700-normal.woff2 Barlow-Bold.ttf Barlow-OFL.txt"
    "barlow-condensed 5.3.0 barlow-condensed-latin-700-normal.woff2 BarlowCondensed-Bold.ttf BarlowCondensed-OFL.txt"
)

for face in "${faces[@]}"; do
    read -r package version webfont ttf licence <<< "${face}"
    unpacked="${work}/${package}-${version}"

    if [ ! -d "${unpacked}" ]; then
        (cd "${work}" && npm pack --silent "@fontsource/${package}@${version}" > /dev/null)
        mkdir -p "${unpacked}"
        tar -xzf "${work}/fontsource-${package}-${version}.tgz" -C "${unpacked}"
    fi

    "${python}" - "${unpacked}/package/files/${webfont}" "${resources}/${ttf}" <<'PY'
import sys
from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
PY

    cp "${unpacked}/package/LICENSE" "${resources}/${licence}"
    echo "Wrote ${resources}/${ttf} and ${licence} from @fontsource/${package}@${version}"
done
