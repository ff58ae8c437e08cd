"""The examples in examples/python run on the fixtures and print what they promise."""

from __future__ import annotations

import csv
import io
import subprocess
import sys

import pytest

from conftest import CHECKOUT

EXAMPLES = CHECKOUT / "examples" / "python"


def run(script, *args):
    return subprocess.run([sys.executable, str(EXAMPLES / script), *map(str, args)],
                          capture_output=True, text=True)


def test_durations_csv(songs, reference):
    result = run("durations_csv.py", songs)
    assert result.returncode == 1  # not_a_module.xm is named on stderr and left out
    assert "not_a_module.xm" in result.stderr
    rows = list(csv.DictReader(io.StringIO(result.stdout)))
    assert [r["file"] for r in rows] == sorted(
        f for f in reference["info"] if "error" not in reference["info"][f])
    for row in rows:
        expected = reference["info"][row["file"]]
        assert float(row["seconds"]) == pytest.approx(expected["duration_ms"] / 1000, abs=0.001)
        assert row["complete"] == ("yes" if expected["duration_complete"] else "no")


def test_peak_meter(songs):
    pytest.importorskip("numpy")
    result = run("peak_meter.py", songs / "four.xm")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "four positions: 3.8 s"
    assert len(lines) > 38 and lines[-1].startswith("peak L ")
    assert run("peak_meter.py", songs / "not_a_module.xm").returncode == 1
