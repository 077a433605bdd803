"""kepstress.dask: analyze_many's table computed on a Dask cluster of two worker processes."""

import shutil

import pandas
import pytest

import kepstress
import kepstress.dask
from conftest import RR_DIR, recording_paths

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                       host="127.0.0.1", dashboard_address=None)
    with cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture()
def folder(tmp_path):
    for path in recording_paths():
        shutil.copy(path, tmp_path / path.name)
    for name in ("100.atr", "100.hea"):
        shutil.copy(RR_DIR.parent / "wfdb" / name, tmp_path / name)
    (tmp_path / "bad.txt").write_text("800\nx\n")
    return tmp_path


@pytest.mark.parametrize("partition_size", [1, 3, 100])
@pytest.mark.parametrize("segment", [None, "5m"])
def test_cluster_gives_analyze_manys_table(client, folder, partition_size, segment):
    local = kepstress.analyze_many(folder, segment=segment)
    remote = kepstress.dask.analyze_many(folder, client=client, partition_size=partition_size,
                                         segment=segment)
    pandas.testing.assert_frame_equal(remote, local)


def test_cluster_corrects_as_analyze_many_does(client, folder):
    local = kepstress.analyze_many(folder, correct=True)
    assert local["artefacts.intervals"].notna().any()
    remote = kepstress.dask.analyze_many(folder, client=client, partition_size=2, correct=True)
    pandas.testing.assert_frame_equal(remote, local)
    lazy = kepstress.dask.analyze_many(folder, client=client, partition_size=2, correct=True,
                                       compute=False)
    assert list(lazy.columns) == list(local.columns)
    assert (lazy.dtypes == local.dtypes).all()


def test_cluster_gives_analyze_manys_sliding_table(client, folder):
    local = kepstress.analyze_many(folder, sliding="1m", every="30s")
    remote = kepstress.dask.analyze_many(folder, client=client, partition_size=2, sliding="1m",
                                         every="30s")
    pandas.testing.assert_frame_equal(remote, local)
    lazy = kepstress.dask.analyze_many(folder, client=client, partition_size=2, sliding="1m",
                                       every="30s", compute=False)
    assert (lazy.dtypes == local.dtypes).all()


def test_lazy_table_has_a_partition_per_task(client, folder):
    local = kepstress.analyze_many(folder)
    lazy = kepstress.dask.analyze_many(folder, client=client, partition_size=2, compute=False)
    assert lazy.npartitions == -(-len(local) // 2)
    assert list(lazy.columns) == list(local.columns)
    assert (lazy.dtypes == local.dtypes).all()
    pandas.testing.assert_frame_equal(
        client.compute(lazy).result().reset_index(drop=True), local)


def test_errors_raise_from_the_workers(client, folder):
    with pytest.raises(kepstress.ReadError):
        kepstress.dask.analyze_many(folder, client=client, errors="raise")
    with pytest.raises(TypeError):
        kepstress.dask.analyze_many(folder, client=client, workers=2)
    with pytest.raises(ValueError):
        kepstress.dask.analyze_many(folder, client=client, partition_size=0)


@pytest.mark.parametrize("options, error", [
    ({"age": "35"}, TypeError),
    ({"segment": "5 min"}, ValueError),
    ({"unit": "h"}, ValueError),
    ({"errors": "ignore"}, ValueError),
    ({"annotator": "../x"}, ValueError),
    ({"colour": "red"}, TypeError),
])
def test_options_are_checked_where_the_call_is_made(options, error):
    # Once checked only on the workers (and never with no recording to analyse): no cluster is
    # needed to refuse them now.
    with pytest.raises(error):
        kepstress.dask.analyze_many([], **options)
