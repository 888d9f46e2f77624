"""wavelet-cli bd against NumPy and SciPy: random curves, some of them dipping and some with
repeated qualities or rates, written as an rd table (its columns in another order, one more
among them, the rows shuffled), measured by the tool with each method and here with numpy.polyfit and polyint,
PchipInterpolator and Akima1DInterpolator.

Usage: /usr/bin/python3 bd_oracle.py WAVELET_CLI
"""

import csv
import io
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.interpolate import Akima1DInterpolator, PchipInterpolator

COLUMNS = ["coder", "bytes", "psnr_rgb", "picture", "bpp", "setting", "mse_yuv",
           "psnr_yuv", "mse_rgb", "psnr_y", "ssim_y"]
PICTURES = ["zelp.bmp", "a,b \"c\".png", "two\nlines.png", "kodim23.png"]
CODERS = ["wavelet", "jpeg2000", "jpeg", "wavelet/L3/S1/P0"]


def rows_of(picture, coder, points):
    """The table's rows of the points, as rd prints them."""
    rows = []
    for bpp, quality in points:
        values = {
            "picture": picture, "coder": coder, "setting": "1", "bytes": "100",
            "bpp": f"{bpp:.6f}", "mse_yuv": "1.0", "psnr_yuv": f"{quality:.4f}",
            "mse_rgb": "1.0", "psnr_rgb": f"{quality - 0.5:.4f}", "psnr_y": f"{quality:.4f}",
            "ssim_y": "0.9",
        }
        rows.append([values[c] for c in COLUMNS])
    return rows


def make_curve(rng, picture, coder, n):
    """Points of a codec-like curve: concave in log2 bpp, with noise that may make it dip, and
    now and then a quality or a rate that comes twice."""
    low = rng.uniform(-5.5, -3.0)
    high = rng.uniform(0.5, 3.0)
    # Both ends always, so that any two curves share a span.
    logs = np.sort(np.concatenate(([low, high], rng.uniform(low, high, n - 2))))
    bend = rng.uniform(0.05, 0.25)
    points = []
    for i, l2 in enumerate(logs):
        bpp = round(2.0 ** l2, 6)
        quality = round(32.0 + rng.uniform(2.5, 4.5) * l2 - bend * l2 * l2
                        + rng.normal(0.0, 0.15), 4)
        points.append((bpp, quality))
        # The same quality again at a higher rate, or the same rate at a lower quality.
        if i == 2 and n >= 5 and rng.uniform() < 0.5:
            points.append((round(bpp * 1.1, 6), quality))
        if i == 4 and rng.uniform() < 0.5:
            points.append((bpp, round(quality - 0.3, 4)))
    rng.shuffle(points)
    return rows_of(picture, coder, points)


def make_kinked(rng, picture, coder):
    """Two straight runs of points, 3 dB then 2 dB per doubling: slopes equal to a few ulps,
    where Akima's slopes take their fill value."""
    offset = rng.uniform(-2.0, 2.0)
    points = []
    for k in range(8):
        quality = 20.0 + offset + (3.0 * k if k <= 3 else 9.0 + 2.0 * (k - 3))
        points.append((0.0625 * 2.0 ** k, quality))
    return rows_of(picture, coder, points)


def make_table(rng, counts):
    """Every picture's curve of every coder, `counts` drawing the number of points; the rows
    shuffled."""
    table = []
    for picture in PICTURES:
        for coder in CODERS:
            table += make_curve(rng, picture, coder, counts())
    return [table[i] for i in rng.permutation(len(table))]


def curve(points, quality_as_x):
    """x and y sorted by x, one point per x: the fewest bits for a quality, the highest quality
    for a rate."""
    xy = [(q, math.log10(b)) if quality_as_x else (math.log10(b), q) for b, q in points]
    xy.sort(key=lambda p: (p[0], p[1] if quality_as_x else -p[1]))
    x, y = [], []
    for px, py in xy:
        if not x or px != x[-1]:
            x.append(px)
            y.append(py)
    return np.array(x), np.array(y)


def integral(x, y, method, low, high):
    if method == "cubic":
        antiderivative = np.polyint(np.polyfit(x, y, 3))
        return np.polyval(antiderivative, high) - np.polyval(antiderivative, low)
    if method == "pchip":
        return float(PchipInterpolator(x, y).integrate(low, high))
    return float(Akima1DInterpolator(x, y).integrate(low, high))


def delta(anchor, tested, method):
    xa, ya = curve(anchor, True)
    xt, yt = curve(tested, True)
    low, high = max(xa[0], xt[0]), min(xa[-1], xt[-1])
    d = (integral(xt, yt, method, low, high) - integral(xa, ya, method, low, high)) / (high - low)
    rate = (10.0 ** d - 1.0) * 100.0
    xa, ya = curve(anchor, False)
    xt, yt = curve(tested, False)
    rlow, rhigh = max(xa[0], xt[0]), min(xa[-1], xt[-1])
    quality = (integral(xt, yt, method, rlow, rhigh) -
               integral(xa, ya, method, rlow, rhigh)) / (rhigh - rlow)
    bpp_low = max(min(b for b, _ in anchor), min(b for b, _ in tested))
    bpp_high = min(max(b for b, _ in anchor), max(b for b, _ in tested))
    return {"bd_rate": rate, "bd_measure": quality, "low": low, "high": high,
            "bpp_low": bpp_low, "bpp_high": bpp_high}


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


def check(cli, path, table, anchor, method, measure):
    run = subprocess.run([cli, "bd", path, "--json", "--anchor", anchor, "--method", method,
                          "--measure", measure], capture_output=True, check=False)
    if run.returncode != 0:
        return [f"{method}: exit {run.returncode}: {run.stderr.decode()}"]
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    points = {}
    for row in table:
        fields = dict(zip(COLUMNS, row))
        key = (fields["picture"], fields["coder"])
        points.setdefault(key, []).append((float(fields["bpp"]), float(fields[measure])))
    # In the order they first appear.
    pictures = list(dict.fromkeys(row[COLUMNS.index("picture")] for row in table))
    coders = list(dict.fromkeys(row[COLUMNS.index("coder")] for row in table))
    expected = []
    sums = {}
    for picture in pictures:
        for coder in coders:
            if coder == anchor:
                continue
            want = delta(points[(picture, anchor)], points[(picture, coder)], method)
            expected.append(dict(picture=picture, coder=coder, **want))
            total = sums.setdefault(coder, [0.0, 0.0])
            total[0] += want["bd_rate"]
            total[1] += want["bd_measure"]
    for coder in coders:
        if coder != anchor:
            expected.append({"picture": None, "coder": coder,
                             "bd_rate": sums[coder][0] / len(pictures),
                             "bd_measure": sums[coder][1] / len(pictures),
                             "low": None, "high": None, "bpp_low": None, "bpp_high": None})
    failures = []
    if len(lines) != len(expected):
        return [f"{method}: {len(lines)} lines, {len(expected)} expected"]
    for got, want in zip(lines, expected):
        where = f"{method} {measure} {want['picture']!r} {want['coder']}"
        for key in ("picture", "coder"):
            if got[key] != want[key]:
                failures.append(f"{where}: {key} {got[key]!r}")
        for key, value in (("anchor", anchor), ("method", method), ("measure", measure)):
            if got[key] != value:
                failures.append(f"{where}: {key} {got[key]!r}")
        for key in ("bd_rate", "bd_measure", "low", "high", "bpp_low", "bpp_high"):
            if want[key] is None:
                if got[key] is not None:
                    failures.append(f"{where}: {key} {got[key]} for null")
            elif not close(got[key], want[key]):
                failures.append(f"{where}: {key} {got[key]!r}, SciPy {want[key]!r}")
    return failures


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(20240611)
    longer = make_table(rng, lambda: int(rng.integers(5, 13)))
    for coder in CODERS:
        longer += make_kinked(rng, "kinked.png", coder)
    # The fewest points akima and pchip take.
    runs = [(longer, "jpeg2000", method, "psnr_yuv") for method in ("pchip", "cubic", "akima")]
    runs.append((longer, "wavelet", "pchip", "psnr_rgb"))
    three = make_table(rng, lambda: 3)
    runs += [(three, "jpeg2000", method, "psnr_yuv") for method in ("pchip", "akima")]
    runs.append((make_table(rng, lambda: 2), "jpeg", "pchip", "psnr_y"))
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for table, anchor, method, measure in runs:
            path = os.path.join(folder, "rd.csv")
            text = io.StringIO()
            csv.writer(text, lineterminator="\n").writerows([COLUMNS] + table)
            with open(path, "w", encoding="utf-8") as file:
                file.write(text.getvalue())
            failures += check(cli, path, table, anchor, method, measure)
    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
