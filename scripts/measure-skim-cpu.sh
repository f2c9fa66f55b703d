#!/usr/bin/env bash
# Live CPU use of vestral-skim: a generated band of STATIONS signals
# (vestral-banc band) played at real time through --file, as a sound card
# would bring it, with the telnet server listening. Prints the process's
# CPU time over the audio time, in percent of one core (target: under 25 %).
#   scripts/measure-skim-cpu.sh [STATIONS [SECONDS]]   default 20 stations, 120 s
# Uses the programs of BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${BUILD_DIR:-build}/bin")
stations=${1:-20}
duree=${2:-120}
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT

"$bin/vestral-banc" band --stations "$stations" --duration "$duree" --seed 7 \
  -o "$dossier/bande.wav" >/dev/null
port=$((20000 + RANDOM % 20000))
/usr/bin/time -f '%U %S %e' -o "$dossier/temps" \
  "$bin/vestral-skim" --call F4XYZ --file "$dossier/bande.wav" --dial-khz 7000 \
  --telnet "127.0.0.1:$port" >"$dossier/spots.txt" 2>"$dossier/erreurs.txt"
read -r utilisateur systeme ecoule <"$dossier/temps"
awk -v u="$utilisateur" -v s="$systeme" -v e="$ecoule" -v d="$duree" -v n="$stations" \
  -v spots="$(wc -l <"$dossier/spots.txt")" \
  'BEGIN { printf "vestral-skim, %d stations, %d s of audio at real time: %.2f s CPU (%.2f user, %.2f system) over %.1f s, %.1f %% of one core; %d spots\n", n, d, u + s, u, s, e, 100 * (u + s) / d, spots }'
