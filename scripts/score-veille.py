#!/usr/bin/env python3
"""Scores the band skimmer on generated bands.

Generates bands of many stations with `vestral-banc band` (fixed seeds; the
truth of each station beside the recording), runs `vestral-decode --all` and
`vestral-decode --spots` on each, and prints:
  - the character error rate per station (edit distance between the text
    sent and the line decoded at its pitch, spaces collapsed, over the
    length of the text sent), by SNR class: +3 dB or more, -3 to +3 dB;
  - phantom lines: lines of more than 10 characters at no station's pitch;
  - CQ callsigns at 0 dB or more spotted with the right frequency (dial +
    pitch, to 0.05 kHz);
  - busted spots: a callsign no station sent.
A line belongs to the station whose pitch (over its drift) is within 40 Hz;
when several lines fall on one station the best counts and the others are
reported as split.

    scripts/score-veille.py [--build build] [--bands 6] [--stations 16]
                            [--duration 120] [--jobs 2] [--keep DIR]
                            [--details]

--details prints one row per station (SNR, speed, fading, drift, start,
CER, substitutions/deletions/insertions, CER of the first 20 characters
sent and of the rest, speed decoded) and the errors summed by SNR class,
speed and fading, to see where the errors are.
"""
import argparse
import concurrent.futures
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

DIAL_KHZ = 7010.0


# The edit distance and the collapsing of spaces are those of the decoders'
# own scoring.
_spec = importlib.util.spec_from_file_location(
    "score_reception", os.path.join(os.path.dirname(os.path.abspath(__file__)), "score-reception.py"))
_reception = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_reception)
collapse, distance = _reception.collapse, _reception.distance


def cer(sent, decoded):
    sent, decoded = collapse(sent), collapse(decoded)
    return distance(sent, decoded) / max(1, len(sent))


def operations(sent, decoded):
    """(substitutions, deletions, insertions) of one shortest edit, and the
    positions in `sent` where an error falls (an insertion counts at the
    character it comes before)."""
    n, m = len(sent), len(decoded)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (sent[i - 1] != decoded[j - 1]))
    i, j, sub, dele, ins, where = n, m, 0, 0, 0, []
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i][j] == d[i - 1][j - 1] + (sent[i - 1] != decoded[j - 1]):
            if sent[i - 1] != decoded[j - 1]:
                sub += 1
                where.append(i - 1)
            i, j = i - 1, j - 1
        elif i > 0 and d[i][j] == d[i - 1][j] + 1:
            dele += 1
            where.append(i - 1)
            i -= 1
        else:
            ins += 1
            where.append(min(i, max(0, n - 1)))
            j -= 1
    return sub, dele, ins, where


def read_truth(path):
    stations = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            p = line.rstrip("\n").split("\t")
            pitch, wpm, snr = float(p[0]), float(p[1]), float(p[2])
            start, end, drift = float(p[5]), float(p[6]), float(p[7])
            stations.append({
                "pitch": pitch, "wpm": wpm, "snr": snr, "call": p[3], "cq": p[4] == "CQ",
                "start": start, "end": end, "drift": drift, "fading": float(p[8]), "text": p[9],
                "lo": min(pitch, pitch + drift * end / 60), "hi": max(pitch, pitch + drift * end / 60),
            })
    return stations


def near(station, hz, tolerance):
    return station["lo"] - tolerance <= hz <= station["hi"] + tolerance


def score_band(args, seed, directory):
    wav = os.path.join(directory, f"bande-{seed}.wav")
    subprocess.run([os.path.join(args.build, "bin", "vestral-banc"), "band", "--stations",
                    str(args.stations), "--duration", f"{args.duration:g}", "--seed", str(seed),
                    "-o", wav], check=True, capture_output=True)
    stations = [s for s in read_truth(wav[:-4] + ".truth") if s["text"].strip()]
    decode = os.path.join(args.build, "bin", "vestral-decode")
    lines = subprocess.run([decode, "--all", wav], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    spots = subprocess.run([decode, "--spots", "--call", "F4XYZ", "--dial-khz", str(DIAL_KHZ),
                            "--start", "12:00", wav], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    result = {"stations": [], "phantoms": 0, "split": 0, "spots": 0, "busted": 0,
              "cq_total": 0, "cq_spotted": 0, "lines": len(lines)}
    best, texts = {}, {}
    result["details"] = []
    for line in lines:
        hz, wpm, _, text = line.split("\t", 3)
        hz = float(hz)
        owners = [i for i, s in enumerate(stations) if near(s, hz, 40)]
        if not owners:
            if len(collapse(text)) > 10:
                result["phantoms"] += 1
            continue
        i = min(owners, key=lambda i: abs((stations[i]["lo"] + stations[i]["hi"]) / 2 - hz))
        value = cer(stations[i]["text"], text)
        if i in best:
            result["split"] += 1
            if value < best[i]:
                best[i], texts[i] = value, (text, wpm)
        else:
            best[i], texts[i] = value, (text, wpm)
    for i, s in enumerate(stations):
        result["stations"].append((s["snr"], best.get(i, 1.0)))
        if args.details:
            sent = collapse(s["text"])
            decoded, wpm = texts.get(i, ("", "0"))
            sub, dele, ins, where = operations(sent, collapse(decoded))
            head = sum(1 for w in where if w < 20)
            result["details"].append({**s, "cer": best.get(i, 1.0), "sub": sub, "del": dele,
                                      "ins": ins, "head": head / max(1, min(20, len(sent))),
                                      "rest": (len(where) - head) / max(1, len(sent) - 20),
                                      "wpm_decoded": float(wpm), "seed": seed,
                                      "length": len(sent), "decoded": collapse(decoded)})
    sent_calls = set()
    for s in stations:
        sent_calls.update(w for w in s["text"].split())
    heard = []
    for line in spots:
        m = re.match(r"DX de \S+:\s+([\d.]+)\s+(\S+)", line)
        if not m:
            continue
        result["spots"] += 1
        khz, call = float(m.group(1)), m.group(2)
        heard.append((khz, call))
        if call not in sent_calls:
            result["busted"] += 1
    for s in stations:
        if s["cq"] and s["snr"] >= 0:
            result["cq_total"] += 1
            if any(call == s["call"] and
                   DIAL_KHZ + s["lo"] / 1000 - 0.05 <= khz <= DIAL_KHZ + s["hi"] / 1000 + 0.05
                   for khz, call in heard):
                result["cq_spotted"] += 1
    return seed, result


def print_details(details):
    print("\ngraine  hauteur  RSB  wpm (lu)  fading  dérive  début     CER   sub  del  ins"
          "  CER 20 premiers  CER reste")
    for d in sorted(details, key=lambda d: -d["cer"]):
        print(f"{d['seed']:6}  {d['pitch']:7.0f}  {d['snr']:+3.0f}  {d['wpm']:3.0f} ({d['wpm_decoded']:3.0f})"
              f"  {d['fading']:6.0f}  {d['drift']:6.0f}  {d['start']:5.1f}  {100 * d['cer']:5.1f} %"
              f"  {d['sub']:4}  {d['del']:3}  {d['ins']:3}  {100 * d['head']:14.1f} %"
              f"  {100 * d['rest']:7.1f} %")

    def summary(name, key):
        groups = {}
        for d in details:
            groups.setdefault(key(d), []).append(d)
        print(f"\n{name}:")
        for g, ds in sorted(groups.items()):
            length = sum(d["length"] for d in ds)
            print(f"  {g:<14} {len(ds):3} stations  CER {100 * sum(d['cer'] for d in ds) / len(ds):5.1f} %"
                  f"  sub {100 * sum(d['sub'] for d in ds) / length:4.1f} %"
                  f"  del {100 * sum(d['del'] for d in ds) / length:4.1f} %"
                  f"  ins {100 * sum(d['ins'] for d in ds) / length:4.1f} %"
                  f"  20 premiers {100 * sum(d['head'] for d in ds) / len(ds):5.1f} %"
                  f"  reste {100 * sum(d['rest'] for d in ds) / len(ds):5.1f} %")

    summary("Par RSB", lambda d: "< +3 dB" if d["snr"] < 3 else "+3 à +10 dB" if d["snr"] < 10
            else ">= +10 dB")
    summary("Par vitesse", lambda d: "< 22 wpm" if d["wpm"] < 22 else "22-29 wpm" if d["wpm"] < 29
            else ">= 29 wpm")
    summary("Par fading", lambda d: "fading" if d["fading"] > 0 else "sans")
    summary("Par début", lambda d: "tardif" if d["start"] > 5 else "dès le début")
    summary("Vitesse lue", lambda d: "double" if d["wpm_decoded"] > 1.6 * d["wpm"] else
            "juste" if abs(d["wpm_decoded"] - d["wpm"]) < 0.25 * d["wpm"] else "autre")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--bands", type=int, default=6)
    parser.add_argument("--stations", type=int, default=16)
    parser.add_argument("--duration", type=float, default=120)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--keep", help="keep the recordings in this folder")
    parser.add_argument("--details", action="store_true",
                        help="one row per station and the errors by class")
    args = parser.parse_args()
    directory = args.keep or tempfile.mkdtemp(prefix="score-veille-")
    os.makedirs(directory, exist_ok=True)
    seeds = range(args.first_seed, args.first_seed + args.bands)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = dict(pool.map(lambda s: score_band(args, s, directory), seeds))

    def mean(values):
        return sum(values) / len(values) if values else float("nan")

    strong = [c for r in results.values() for snr, c in r["stations"] if snr >= 3]
    weak = [c for r in results.values() for snr, c in r["stations"] if -3 <= snr < 3]
    print("| Bande (graine) | Stations | CER ≥ +3 dB | CER −3 à +3 dB | Lignes fantômes |"
          " Lignes en double | Indicatifs CQ ≥ 0 dB signalés | Spots | Spots erronés |")
    print("|---|---|---|---|---|---|---|---|---|")
    for seed, r in sorted(results.items()):
        s = [c for snr, c in r["stations"] if snr >= 3]
        w = [c for snr, c in r["stations"] if -3 <= snr < 3]
        print(f"| {seed} | {len(r['stations'])} | {100 * mean(s):.1f} % | {100 * mean(w):.1f} % |"
              f" {r['phantoms']} | {r['split']} | {r['cq_spotted']}/{r['cq_total']} |"
              f" {r['spots']} | {r['busted']} |")
    total = lambda key: sum(r[key] for r in results.values())
    spots = total("spots")
    print(f"| Total | {len(strong) + len(weak)} | {100 * mean(strong):.1f} % (≤ 5 %) |"
          f" {100 * mean(weak):.1f} % (≤ 15 %) | {max(r['phantoms'] for r in results.values())}"
          f" au plus (≤ 1) | {total('split')} |"
          f" {100 * total('cq_spotted') / max(1, total('cq_total')):.0f} % (≥ 95 %) | {spots} |"
          f" {100 * total('busted') / max(1, spots):.1f} % (≤ 1 %) |")
    worst = sorted(((c, snr, seed) for seed, r in results.items() for snr, c in r["stations"]),
                   reverse=True)[:5]
    print("\nPires stations (CER, RSB, graine) : " +
          ", ".join(f"{100 * c:.0f} % à {snr:+.0f} dB (bande {seed})" for c, snr, seed in worst))
    if args.details:
        print_details([d for r in results.values() for d in r["details"]])
    if not args.keep:
        print(f"(enregistrements dans {directory})", file=sys.stderr)


if __name__ == "__main__":
    main()
