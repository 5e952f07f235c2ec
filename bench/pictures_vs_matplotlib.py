#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The unit-mesh heatmap drawn by the tool (cairo, bench/pictures_bench.cpp)
and the same picture drawn with matplotlib (Agg), side by side.

    bench/pictures_vs_matplotlib.py [build/bench/bench/zandrel_pictures_bench]

Both draw four 17 x 13 panels with every node's value printed in its cell,
a colour bar with its values, a title and a subtitle, and encode a PNG in
memory. Prints the median time per picture of each and the ratio.
"""
import io
import json
import statistics
import subprocess
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

COLUMNS, ROWS, RUNS = 17, 13, 7


def falloff_mesh(channel):
    # The benchmark's lens: 1 at the centre, rising with the squared distance.
    c = np.arange(COLUMNS)
    r = np.arange(ROWS)
    dx = (c - (COLUMNS - 1) / 2) / ((COLUMNS - 1) / 2)
    dy = (r - (ROWS - 1) / 2) / ((ROWS - 1) / 2)
    return 1.0 + (0.8 + 0.05 * channel) * (dx[None, :] ** 2 + dy[:, None] ** 2)


def matplotlib_picture():
    meshes = [falloff_mesh(ch) for ch in range(4)]
    low = min(m.min() for m in meshes)
    high = max(m.max() for m in meshes)
    fig, axes = plt.subplots(2, 2, figsize=(12.2, 9.5), dpi=100)
    fig.suptitle("Unit lens-shading mesh (EEPROM), 17 \u00d7 13 nodes per channel\n"
                 "unit0001, maker id 0x4F, MODULE_QORIN; gain = value / 4095")
    image = None
    for ch, ax in enumerate(axes.flat):
        image = ax.imshow(meshes[ch], cmap="viridis", vmin=low, vmax=high)
        ax.set_title("ch%d" % ch, loc="left")
        ax.set_xticks(range(COLUMNS))
        ax.set_yticks(range(ROWS))
        for r in range(ROWS):
            for c in range(COLUMNS):
                v = meshes[ch][r, c]
                ax.text(c, r, "%.2f" % v, ha="center", va="center", fontsize=6,
                        color="white" if v < (low + high) / 2 else "black")
    fig.colorbar(image, ax=axes, label="gain (1 = 4095)")
    out = io.BytesIO()
    fig.savefig(out, format="png")
    plt.close(fig)
    return out.getbuffer().nbytes


def matplotlib_ms():
    matplotlib_picture()  # fonts and caches warmed once, as in a long run
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        matplotlib_picture()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


def cairo_ms(bench):
    out = subprocess.run([bench, "--benchmark_filter=BM_Heatmap/png/view:0$", "--benchmark_repetitions=%d" % RUNS,
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            factor = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[run["time_unit"]]
            return run["cpu_time"] * factor
    raise SystemExit("no median in the benchmark's output")


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench/zandrel_pictures_bench"
    ours = cairo_ms(bench)
    theirs = matplotlib_ms()
    print("unit-mesh heatmap, 4 x 17 x 13 cells with values, PNG in memory, one core, median of %d" % RUNS)
    print("  cairo (zandrel-inspect)   %8.1f ms" % ours)
    print("  matplotlib %-6s (Agg)    %8.1f ms" % (matplotlib.__version__, theirs))
    print("  matplotlib / cairo        %8.1f x" % (theirs / ours))


if __name__ == "__main__":
    main()
