"""Holds cSsim and cMsSsim, through ssim_probe, to independent figures.

Run as: /usr/bin/python3 ssim_oracle.py PATH/TO/ssim_probe

For random and structured plane pairs of odd and even sizes, written as 8-bit PGM files:
the SSIM against scikit-image's structural_similarity (Gaussian window, sigma 1.5,
population covariance, data range 255, its crop of 5 samples at each side being the positions
where the whole window lies inside), the mean contrast-structure and MS-SSIM against the forms
below, written from the definitions with SciPy: the normalised 11 x 11 Gaussian window
correlated over the valid positions; between MS-SSIM's levels a 2 x 2 mean with the last row
and column repeated, every second sample kept; the product of mcs_1..mcs_4 and mssim_5 raised
to their weights, undefined when a factor is negative or the fifth level is under 11 samples.
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage, signal
from skimage.metrics import structural_similarity

TOLERANCE = 1e-6
C1 = (0.01 * 255) ** 2
C2 = (0.03 * 255) ** 2
WEIGHTS = (0.0448, 0.2856, 0.3001, 0.2363, 0.1333)


def window():
    x = np.arange(-5, 6, dtype=np.float64)
    g = np.exp(-(x ** 2) / (2 * 1.5 ** 2))
    w = np.outer(g, g)
    return w / w.sum()


WINDOW = window()


def maps(a, b):
    """The SSIM and contrast-structure maps over the valid positions."""
    def mean(p):
        return signal.correlate2d(p, WINDOW, mode="valid")

    mx, my = mean(a), mean(b)
    vx = mean(a * a) - mx * mx
    vy = mean(b * b) - my * my
    vxy = mean(a * b) - mx * my
    cs = (2 * vxy + C2) / (vx + vy + C2)
    luminance = (2 * mx * my + C1) / (mx * mx + my * my + C1)
    return luminance * cs, cs


def halve(p):
    """The 2 x 2 mean at every sample, the last row and column repeated; every second kept."""
    q = np.pad(p, ((0, 1), (0, 1)), mode="edge")
    mean = (q[:-1, :-1] + q[1:, :-1] + q[:-1, 1:] + q[1:, 1:]) / 4
    return mean[::2, ::2]


def ms_ssim(a, b):
    """(factors, value): factors None below 11 samples at the fifth level."""
    factors = []
    for level in range(5):
        if min(a.shape) < 11:
            return None, None
        s, cs = maps(a, b)
        factors.append(cs.mean() if level < 4 else s.mean())
        a, b = halve(a), halve(b)
    if min(factors) < 0:
        return factors, None
    return factors, float(np.prod([f ** w for f, w in zip(factors, WEIGHTS)]))


def expected(a, b):
    if min(a.shape) < 11:
        return {"ssim": None, "cs": None, "msssim": None, "factors": None}
    ssim = structural_similarity(a, b, gaussian_weights=True, sigma=1.5,
                                 use_sample_covariance=False, data_range=255)
    s, cs = maps(a, b)
    # The forms above say what scikit-image says.
    assert abs(s.mean() - ssim) < 1e-9, (s.mean(), ssim)
    factors, value = ms_ssim(a, b)
    return {"ssim": ssim, "cs": cs.mean(), "msssim": value, "factors": factors}


def to_bytes(p):
    return np.clip(np.rint(p), 0, 255).astype(np.uint8)


def structured(height, width, random):
    """Gradients, waves, a few blocks and some noise."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    p = 60 + 0.4 * x + 0.3 * y + 40 * np.sin(x / 5.0) * np.cos(y / 7.0)
    for _ in range(4):
        y0, x0 = random.randint(0, height), random.randint(0, width)
        p[y0:y0 + height // 4, x0:x0 + width // 4] += random.randint(-60, 60)
    return p + random.normal(0, 6, p.shape)


def cases():
    random = np.random.RandomState(2003)

    def noise(h, w):
        return random.randint(0, 256, (h, w)).astype(np.float64)

    def noisy(a, sigma):
        return a + random.normal(0, sigma, a.shape)

    def blurred(a, sigma):
        return ndimage.gaussian_filter(a, sigma, mode="nearest")

    sized = [(11, 11), (23, 37), (64, 64), (203, 181), (255, 256), (175, 175), (170, 161),
             (160, 176)]
    for h, w in sized:
        a = noise(h, w)
        yield f"noise {w}x{h}", a, noisy(a, 25)
        a = structured(h, w, random)
        yield f"blurred {w}x{h}", a, noisy(blurred(a, 1.2), 3)
    a = structured(181, 203, random)
    yield "equal 203x181", a, a
    pattern = noise(176, 176) - 128
    yield "negated 176x176", 128 + pattern / 2, 128 - pattern / 2
    yield "narrow 10x50", noise(50, 10), noise(50, 10)
    yield "short 50x10", noise(10, 50), noise(10, 50)


def write_pgm(path, p):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (p.shape[1], p.shape[0]))
        f.write(p.tobytes())


def differs(got, want):
    if want is None or got is None:
        return got is not None or want is not None
    if isinstance(want, list):
        return len(got) != len(want) or any(differs(g, w) for g, w in zip(got, want))
    return abs(got - want) > TOLERANCE


def main():
    probe = sys.argv[1]
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        a_path, b_path = os.path.join(folder, "a.pgm"), os.path.join(folder, "b.pgm")
        for name, a, b in cases():
            a, b = to_bytes(a), to_bytes(b)
            write_pgm(a_path, a)
            write_pgm(b_path, b)
            run = subprocess.run([probe, a_path, b_path], capture_output=True, text=True,
                                 check=True)
            got = json.loads(run.stdout)
            want = expected(a.astype(np.float64), b.astype(np.float64))
            for key in ("ssim", "cs", "msssim", "factors"):
                checked += 1
                if differs(got[key], want[key]):
                    failures += 1
                    print(f"{name}: {key} {got[key]}, expected {want[key]}")
    print(f"{checked - failures} of {checked} figures within {TOLERANCE}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
