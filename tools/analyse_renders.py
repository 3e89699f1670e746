#!/usr/bin/python3
"""Listens, with numbers, to what quenzel_render_presets and quenzel_render_sounds wrote.

usage: analyse_renders.py [--presets FOLDER] [--sounds FOLDER] [--jobs N]

Each file gets one line of figures; a line that starts with FAIL names what is wrong. The
checks are those a listener hears at once:

- flutter: a bounce's tail repeats something once per render call. Its power, folded on the
  call size (512 samples) in 32-sample bins, may spread no more than 3 dB wider than the same
  fold on a control size that nothing in the engine works in.
- burst: in a preset without a drop gap, no 10 ms window of the first 300 ms after the drop
  may be more than 9 dB louder than the loudest 10 ms of the last 100 ms before it.
- level: a preset's loudest 3 s (K-weighted, as a loudness meter reads it) lie within 6 dB of
  the median of the library.
- end: a built-in sound's last millisecond lies at least 40 dB below its peak.

The folder of presets holds presets*.tsv, written by the render tool, which gives the bars,
the drop gap and the tempo of each file. Exits with 1 when any file fails, 2 on bad input.

Debian's python3-numpy and python3-soundfile, hence /usr/bin/python3.
"""

import argparse
import concurrent.futures
import csv
import math
import os
import pathlib
import sys

import numpy as np
import soundfile

CALL_SIZE = 512
CONTROL_SIZE = 480  # a multiple of the engine's 32-sample chunk, unrelated to the call size
FOLD_BIN = 32
FLUTTER_LIMIT_DB = 3.0
MIN_TAIL_SECONDS = 0.25

BURST_WINDOW_SECONDS = 0.010
BURST_BEFORE_SECONDS = 0.100
BURST_AFTER_SECONDS = 0.300
BURST_HOP_SECONDS = 0.001
BURST_LIMIT_DB = 9.0
SILENCE_DB = -70.0  # the bounce trims its tail below this; quieter counts as silence

LEVEL_WINDOW_SECONDS = 3.0
LEVEL_HOP_SECONDS = 0.1
LEVEL_LIMIT_DB = 6.0

END_SECONDS = 0.001
END_LIMIT_DB = 40.0


def decibels(power):
    return 10.0 * math.log10(power) if power > 0.0 else -math.inf


def read(path):
    data, rate = soundfile.read(str(path), dtype="float64", always_2d=True)
    return data, rate


def build_samples(bars, bpm, rate):
    """The bounce's build length: floor(bars x 4 / beats per sample)."""
    return int(math.floor(bars * 4.0 / (bpm / 60.0 / rate)))


def folded_spread_db(power, size):
    """The spread (loudest over quietest bin, in dB) of the power folded on a period."""
    periods = len(power) // size
    fold = power[: periods * size].reshape(periods, size).mean(axis=0)
    bins = np.add.reduceat(fold, np.arange(0, size, FOLD_BIN)) / FOLD_BIN
    if bins.min() <= 0.0:
        return math.inf
    return 10.0 * math.log10(bins.max() / bins.min())


def envelope_power(data):
    """The power of each sample by its analytic signal, summed over channels: a steady tone gives
    a steady power, where its square would ripple at twice its pitch and could fold on any size."""
    size = len(data)
    weights = np.zeros(size)
    weights[0] = 1.0
    weights[1 : (size + 1) // 2] = 2.0
    if size % 2 == 0:
        weights[size // 2] = 1.0
    analytic = np.fft.ifft(np.fft.fft(data, axis=0) * weights[:, None], axis=0)
    return (np.abs(analytic) ** 2).sum(axis=1)


def flutter_db(data, build, rate):
    """How much wider the tail's fold on the call size spreads than on the control size; None
    when the tail is too short or too quiet to tell."""
    tail = data[build:]
    if len(tail) < MIN_TAIL_SECONDS * rate:
        return None
    power = envelope_power(tail)
    if decibels(power.mean()) < SILENCE_DB:
        return None
    return folded_spread_db(power, CALL_SIZE) - folded_spread_db(power, CONTROL_SIZE)


def window_levels_db(power, window, hop):
    """Mean power in dB of every window of the given length, hop samples apart."""
    if len(power) < window:
        return np.array([-math.inf])
    sums = np.concatenate(([0.0], np.cumsum(power)))
    starts = np.arange(0, len(power) - window + 1, hop)
    means = (sums[starts + window] - sums[starts]) / window
    with np.errstate(divide="ignore"):
        return 10.0 * np.log10(means)


def burst_db(data, build, rate):
    """How much louder the loudest 10 ms after the drop is than the loudest 10 ms before it."""
    power = (data**2).mean(axis=1)
    window = int(round(BURST_WINDOW_SECONDS * rate))
    hop = max(1, int(round(BURST_HOP_SECONDS * rate)))
    before = power[max(0, build - int(round(BURST_BEFORE_SECONDS * rate))) : build]
    after = power[build : build + int(round(BURST_AFTER_SECONDS * rate))]
    loudest_after = window_levels_db(after, window, hop).max()
    if loudest_after < SILENCE_DB:
        return -math.inf
    loudest_before = max(window_levels_db(before, window, hop).max(), SILENCE_DB)
    return loudest_after - loudest_before


def k_weighting(frequencies, rate):
    """The magnitude of the two-stage K-weighting filter of a loudness meter (a high shelf of
    about +4 dB above 1.5 kHz, then a high-pass at 38 Hz)."""

    def biquad_magnitude(b, a):
        z = np.exp(-1j * 2.0 * np.pi * frequencies / rate)
        return np.abs((b[0] + b[1] * z + b[2] * z**2) / (a[0] + a[1] * z + a[2] * z**2))

    # High shelf
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10.0 ** (gain_db / 20.0)
    vb = vh**0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]

    # High-pass
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    high_b = [1.0, -2.0, 1.0]
    high_a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]

    return biquad_magnitude(shelf_b, shelf_a) * biquad_magnitude(high_b, high_a)


def loudest_loudness(data, rate):
    """The loudness of the loudest 3 s, in LUFS. The weighting is applied by its magnitude in
    the frequency domain: the power over seconds does not depend on its phase."""
    size = 1 << int(math.ceil(math.log2(len(data) + int(rate))))
    weights = k_weighting(np.fft.rfftfreq(size, 1.0 / rate), rate)
    power = np.zeros(len(data))
    for channel in data.T:
        weighted = np.fft.irfft(np.fft.rfft(channel, size) * weights, size)[: len(data)]
        power += weighted**2
    window = min(len(power), int(LEVEL_WINDOW_SECONDS * rate))
    loudest = window_levels_db(power, window, int(LEVEL_HOP_SECONDS * rate)).max()
    return loudest - 0.691


def read_manifests(folder):
    entries = []
    for manifest in sorted(folder.glob("presets*.tsv")):
        with open(manifest, newline="", encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                entries.append(row)
    return sorted(entries, key=lambda row: row["file"])


def format_db(value):
    if value is None:
        return "    -"
    if value == -math.inf:
        return " -inf"
    return f"{value:5.1f}"


def measure_preset(folder, row):
    data, rate = read(folder / row["file"])
    build = build_samples(float(row["bars"]), float(row["bpm"]), rate)
    gap = float(row["dropGapBeats"]) > 0.0
    return {
        "file": row["file"],
        "flutter": flutter_db(data, build, rate),
        "burst": None if gap else burst_db(data, build, rate),
        "loudness": loudest_loudness(data, rate),
        "tail": (len(data) - build) / rate,
    }


def analyse_presets(folder, pool):
    entries = read_manifests(folder)
    if not entries:
        print(f"no presets*.tsv in {folder}", file=sys.stderr)
        return None

    results = list(pool.map(measure_preset, [folder] * len(entries), entries))

    median = float(np.median([r["loudness"] for r in results]))
    failures = 0
    print(f"presets: {len(results)}, median of the loudest 3 s {median:.1f} LUFS")
    print("        flutter  burst  level   tail  file")

    for r in results:
        level = r["loudness"] - median
        faults = []
        if r["flutter"] is not None and r["flutter"] > FLUTTER_LIMIT_DB:
            faults.append("flutter")
        if r["burst"] is not None and r["burst"] > BURST_LIMIT_DB:
            faults.append("burst")
        if abs(level) > LEVEL_LIMIT_DB:
            faults.append("level")
        failures += bool(faults)
        mark = "FAIL" if faults else "ok  "
        print(
            f"{mark}    {format_db(r['flutter'])}  {format_db(r['burst'])}  {level:+5.1f}  {r['tail']:5.2f}  "
            f"{r['file']}{'  (' + ', '.join(faults) + ')' if faults else ''}"
        )

    print(f"presets failing: {failures}")
    return failures


def end_below_peak_db(path):
    data, rate = read(path)
    peak = np.abs(data).max()
    last = np.abs(data[-max(1, int(round(END_SECONDS * rate))) :]).max()
    return math.inf if last == 0.0 else 20.0 * math.log10(peak / last)


def analyse_sounds(folder, pool):
    files = sorted(folder.glob("*.wav"), key=lambda p: (len(p.name.split(" ")[0]), p.name))
    if not files:
        print(f"no WAV files in {folder}", file=sys.stderr)
        return None

    failures = 0
    print(f"sounds: {len(files)}")
    print("        end dB  file")

    for path, below in zip(files, pool.map(end_below_peak_db, files)):
        fault = below < END_LIMIT_DB
        failures += fault
        print(f"{'FAIL' if fault else 'ok  '}    {below:6.1f}  {path.name}{'  (end)' if fault else ''}")

    print(f"sounds failing: {failures}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--presets", type=pathlib.Path, help="folder written by quenzel_render_presets")
    parser.add_argument("--sounds", type=pathlib.Path, help="folder written by quenzel_render_sounds")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1), help="files judged at once")
    arguments = parser.parse_args()

    if arguments.presets is None and arguments.sounds is None:
        parser.error("give --presets, --sounds or both")

    total = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, arguments.jobs)) as pool:
        for folder, analyse in ((arguments.presets, analyse_presets), (arguments.sounds, analyse_sounds)):
            if folder is None:
                continue
            failures = analyse(folder, pool)
            if failures is None:
                return 2
            total += failures

    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
