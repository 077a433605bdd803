"""A folder of recordings to a table and a figure:

    python3 folder_table.py FOLDER TABLE.csv FIGURE.png

The table is the tool's --table of the folder (one row per recording, the JSON report's fields
flattened with "."), from kepstress.analyze_many; the figure shows each recording's stress score
and HRV RMSSD.
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402

import kepstress  # noqa: E402


def figure_of(table, path):
    scored = table[table["score"].notna()]
    names = [source.rsplit("/", 1)[-1] for source in scored["source"]]
    fig, (scores, rmssd) = plt.subplots(1, 2, figsize=(10, 0.4 * len(names) + 1.5), sharey=True)
    scores.barh(names, scored["score"], color="tab:red")
    scores.set_xlim(-3, 3)
    scores.set_xlabel("stress score (age 35, KEP norms)")
    rmssd.barh(names, scored["hrv.rmssd_ms"], color="tab:blue")
    rmssd.set_xlabel("RMSSD of the accepted intervals (ms)")
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main(folder, table_path, figure_path):
    table = kepstress.analyze_many(folder)
    table.to_csv(table_path, index=False)
    figure_of(table, figure_path)
    failed = table["error"].notna() & (table["error"] != "")
    print(f"{len(table)} recordings, {int(failed.sum())} failed: {table_path}, {figure_path}")


if __name__ == "__main__":
    main(*sys.argv[1:])
