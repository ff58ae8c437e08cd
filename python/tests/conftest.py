"""Shared fixtures: the generated modules with the C++ API's figures of them
(songvane_capi_reference) and the build's programs. SONGVANE_BUILD_DIR names the
build folder (default: the checkout's build/)."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SONGVANE_BUILD_DIR", CHECKOUT / "build")).resolve()


def program(name: str) -> Path:
    path = BUILD / "bin" / name
    if not path.exists():
        pytest.fail(f"{path} is not built (cmake --build {BUILD} --target {name})")
    return path


@pytest.fixture(scope="session")
def songs(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A folder with the fixture modules, reference.json and a settings file."""
    folder = tmp_path_factory.mktemp("songs")
    subprocess.run([program("songvane_capi_reference"), folder], check=True)
    return folder


@pytest.fixture(scope="session")
def reference(songs: Path) -> dict:
    return json.loads((songs / "reference.json").read_text())


@pytest.fixture()
def quiet_home(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Path:
    """An empty XDG_CONFIG_HOME, so nothing reads or writes the real settings."""
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    return tmp_path
