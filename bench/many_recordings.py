"""Wall time of many day-long recordings at once: the tool's -j N, analyze_many's workers and
Dask on a LocalCluster, and the tool's peak memory per N.

    PYTHONPATH=build/python python3 bench/many_recordings.py build/cli/stressanalyzer \\
        tests/data/rr/nsr2db_nsr001.txt [COPIES]

The recording is linked under COPIES names (default 60) in a temporary folder.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

import kepstress


def best(run, repeats=3):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def tool_run(tool, folder, jobs):
    done = subprocess.run(["/usr/bin/time", "-f", "%M", tool, "-j", str(jobs), "--quiet",
                           "--table", os.devnull, folder], capture_output=True, text=True,
                          check=True)
    return int(re.findall(r"\d+", done.stderr)[-1])


def main():
    tool, recording = sys.argv[1], os.path.abspath(sys.argv[2])
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    cores = os.cpu_count()
    counts = sorted({n for n in (1, 2, 4, 8, cores) if n <= cores})
    with tempfile.TemporaryDirectory() as folder:
        for n in range(copies):
            os.symlink(recording, os.path.join(folder, f"day_{n:02}.txt"))
        print(f"{copies} copies of {os.path.basename(recording)}, {cores} cores")
        base_tool = base_many = None
        for n in counts:
            peak = [0]

            def run_tool():
                peak[0] = tool_run(tool, folder, n)

            seconds = best(run_tool)
            many = best(lambda: kepstress.analyze_many(folder, workers=n), repeats=2)
            base_tool = base_tool or seconds
            base_many = base_many or many
            print(f"N={n:2}: tool {seconds:6.2f} s (speedup {base_tool / seconds:5.2f}, "
                  f"peak {peak[0] / 1024:6.1f} MB)  analyze_many {many:6.2f} s "
                  f"(speedup {base_many / many:5.2f})")
        try:
            import distributed
            from kepstress import dask as on_cluster
        except ImportError:
            return
        for workers in (2, 4):
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                          processes=True, host="127.0.0.1",
                                          dashboard_address=None) as cluster, \
                    distributed.Client(cluster) as client:
                for size in (1, 8):
                    on_dask = best(lambda: on_cluster.analyze_many(
                        folder, client=client, partition_size=size), repeats=2)
                    local = best(lambda: kepstress.analyze_many(folder, workers=workers),
                                 repeats=2)
                    print(f"Dask, {workers} worker processes, partition_size {size}: "
                          f"{on_dask:6.2f} s against analyze_many(workers={workers}) "
                          f"{local:6.2f} s: {(on_dask - local) / copies * 1000:6.1f} ms a "
                          f"recording")


if __name__ == "__main__":
    main()
