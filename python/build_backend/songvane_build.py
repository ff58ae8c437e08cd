"""The build backend of the songvane package (PEP 517 and PEP 660).

The package is pure Python, so a wheel is a zip of its files and a little metadata.
This backend needs nothing but the standard library: `pip install ./python` works
offline, in any virtual environment, where no build requirement could be downloaded.
It takes the version from the project's CMakeLists.txt (set once, in `project()`) and
records in the wheel where this checkout's build/lib is, so the installed package finds
the libsongvane.so.0 built there.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

NAME = "songvane"
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # python/
TAG = "py3-none-any"


def _version() -> str:
    cmake = os.path.join(HERE, "..", "CMakeLists.txt")
    if os.path.exists(cmake):
        with open(cmake, encoding="utf-8") as f:
            found = re.search(r"project\(\s*songvane\s+VERSION\s+([0-9.]+)", f.read())
        if found:
            return found.group(1)
    pkg_info = os.path.join(HERE, "PKG-INFO")  # an unpacked sdist
    if os.path.exists(pkg_info):
        with open(pkg_info, encoding="utf-8") as f:
            found = re.search(r"^Version: (.+)$", f.read(), re.M)
        if found:
            return found.group(1).strip()
    raise RuntimeError("songvane: no version found (CMakeLists.txt or PKG-INFO)")


def _metadata(version: str) -> str:
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {version}\n"
        "Summary: Tracker music modules (XM, IT, S3M, MOD): song information, rendering "
        "and a player with row events\n"
        "License: BSD-3-Clause\n"
        "Requires-Python: >=3.9\n"
        "Provides-Extra: numpy\n"
        "Requires-Dist: numpy; extra == \"numpy\"\n"
        "Description-Content-Type: text/markdown\n"
        "\n" + readme
    )


def _build_info(version: str) -> str:
    build_lib = os.path.normpath(os.path.join(HERE, "..", "build", "lib"))
    return (
        '"""Written by the build backend: the version and this checkout\'s build/lib."""\n'
        f"VERSION = {version!r}\n"
        f"BUILD_LIB = {build_lib!r}\n"
    )


def _package_files():
    package = os.path.join(HERE, NAME)
    for root, dirs, files in os.walk(package):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(files):
            if name.endswith((".py", ".typed")) and name != "_build_info.py":
                full = os.path.join(root, name)
                yield full, os.path.relpath(full, HERE).replace(os.sep, "/")


class _Wheel:
    def __init__(self, path: str):
        self.zip = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
        self.records = []

    def add(self, name: str, data: bytes) -> None:
        info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        self.zip.writestr(info, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        self.records.append(f"{name},sha256={digest},{len(data)}")

    def close(self, dist_info: str) -> None:
        record = f"{dist_info}/RECORD"
        self.records.append(f"{record},,")
        info = zipfile.ZipInfo(record, date_time=(2020, 1, 1, 0, 0, 0))
        info.external_attr = 0o644 << 16
        self.zip.writestr(info, "\n".join(self.records) + "\n")
        self.zip.close()


def _dist_info_files(version: str):
    return {
        "METADATA": _metadata(version),
        "WHEEL": f"Wheel-Version: 1.0\nGenerator: songvane_build\nRoot-Is-Purelib: true\nTag: {TAG}\n",
        "top_level.txt": f"{NAME}\n",
    }


def _write_wheel(wheel_directory: str, editable: bool) -> str:
    version = _version()
    filename = f"{NAME}-{version}-{TAG}.whl"
    dist_info = f"{NAME}-{version}.dist-info"
    wheel = _Wheel(os.path.join(wheel_directory, filename))
    if editable:
        wheel.add(f"__editable__.{NAME}.pth", (HERE + "\n").encode())
    else:
        for full, name in _package_files():
            with open(full, "rb") as f:
                wheel.add(name, f.read())
    build_info = _build_info(version).encode()
    if editable:
        with open(os.path.join(HERE, NAME, "_build_info.py"), "wb") as f:
            f.write(build_info)
    else:
        wheel.add(f"{NAME}/_build_info.py", build_info)
    for name, text in _dist_info_files(version).items():
        wheel.add(f"{dist_info}/{name}", text.encode())
    wheel.close(dist_info)
    return filename


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = _version()
    dist_info = f"{NAME}-{version}.dist-info"
    os.makedirs(os.path.join(metadata_directory, dist_info), exist_ok=True)
    for name, text in _dist_info_files(version).items():
        with open(os.path.join(metadata_directory, dist_info, name), "w", encoding="utf-8") as f:
            f.write(text)
    return dist_info


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, editable=False)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, editable=True)


def build_sdist(sdist_directory, config_settings=None):
    version = _version()
    base = f"{NAME}-{version}"
    filename = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz") as tar:
        def add(name: str, data: bytes) -> None:
            info = tarfile.TarInfo(f"{base}/{name}")
            info.size = len(data)
            info.mode = 0o644
            tar.addfile(info, io.BytesIO(data))

        for full, name in _package_files():
            with open(full, "rb") as f:
                add(name, f.read())
        for extra in ("pyproject.toml", "README.md", "build_backend/songvane_build.py"):
            with open(os.path.join(HERE, extra), "rb") as f:
                add(extra, f.read())
        add("PKG-INFO", _metadata(version).encode())
    return filename
