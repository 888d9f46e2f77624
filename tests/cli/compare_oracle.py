"""wavelet-cli compare against NumPy and scikit-image: pairs of 24-bit pictures (noisy, blurred,
quantised, identical, too small for the window) written as bitmaps, measured by the tool and
here, the squared errors in RGB exactly and SSIM in RGB (the mean of R's, G's and B's) to 1e-6.

Usage: /usr/bin/python3 compare_oracle.py WAVELET_CLI
"""

import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.ndimage import uniform_filter
from skimage.metrics import structural_similarity


def write_bmp(path, pixels):
    """A 24-bit bitmap of an RGB array (rows top to bottom)."""
    height, width, _ = pixels.shape
    row = width * 3
    pad = (4 - row % 4) % 4
    size = 54 + (row + pad) * height
    header = b"BM" + size.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + width.to_bytes(4, "little") + \
        height.to_bytes(4, "little") + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + \
        bytes(24)
    with open(path, "wb") as out:
        out.write(header + info)
        for y in range(height - 1, -1, -1):
            out.write(pixels[y, :, ::-1].astype(np.uint8).tobytes() + bytes(pad))


def pairs():
    rng = np.random.default_rng(21)
    for height, width in [(23, 37), (64, 64), (181, 200), (11, 11)]:
        reference = rng.integers(0, 256, (height, width, 3)).astype(np.float64)
        smooth = uniform_filter(reference, size=(5, 5, 1), mode="nearest").round()
        noisy = np.clip(smooth + rng.normal(0, 12, smooth.shape), 0, 255).round()
        yield f"{width}x{height} noise", smooth, noisy
        yield f"{width}x{height} blur", smooth, uniform_filter(smooth, size=(3, 3, 1)).round()
        yield f"{width}x{height} steps", smooth, (smooth // 32) * 32 + 16
        yield f"{width}x{height} same", smooth, smooth
    small = rng.integers(0, 256, (10, 40, 3)).astype(np.float64)
    yield "40x10 too small", small, np.clip(small + 3, 0, 255)


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, a, b in pairs():
            first, second = os.path.join(folder, "a.bmp"), os.path.join(folder, "b.bmp")
            write_bmp(first, a)
            write_bmp(second, b)
            run = subprocess.run([cli, "compare", first, second, "--json"],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{name}: exit {run.returncode}: {run.stderr}")
                continue
            got = json.loads(run.stdout)
            mse = float(np.mean((a - b) ** 2))
            if abs(got["mse_rgb"] - mse) > 1e-9 * max(1.0, mse):
                failures.append(f"{name}: mse_rgb {got['mse_rgb']} against {mse}")
            if min(a.shape[:2]) < 11:
                expected = None
            else:
                expected = np.mean([structural_similarity(
                    a[:, :, c], b[:, :, c], gaussian_weights=True, sigma=1.5,
                    use_sample_covariance=False, data_range=255) for c in range(3)])
            if (expected is None) != (got["ssim_rgb"] is None) or \
                    (expected is not None and abs(got["ssim_rgb"] - expected) > 1e-6):
                failures.append(f"{name}: ssim_rgb {got['ssim_rgb']} against {expected}")
            if min(a.shape[:2]) < 161 and got["ms_ssim_y"] is not None:
                failures.append(f"{name}: ms_ssim_y {got['ms_ssim_y']} for a small picture")

        # Pictures of different sizes are refused with one line.
        write_bmp(os.path.join(folder, "c.bmp"), np.zeros((12, 13, 3)))
        run = subprocess.run([cli, "compare", os.path.join(folder, "a.bmp"),
                              os.path.join(folder, "c.bmp")], capture_output=True, text=True)
        if run.returncode != 1 or run.stdout or run.stderr.count("\n") != 1 or \
                "not of the same size" not in run.stderr:
            failures.append(f"different sizes: exit {run.returncode}: {run.stderr!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
