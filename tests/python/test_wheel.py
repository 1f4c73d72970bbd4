"""The built wheel's contents: the module, its stubs, and one licence notice per crate compiled
into the module; and its platform tag, the glibc the module needs. scripts/test.sh names the
wheel, as auditwheel tagged it, in VORNIK_WHEEL; without it there is nothing to read."""
import os
import re
import subprocess
import zipfile
from pathlib import Path

import pytest

WHEEL = os.environ.get("VORNIK_WHEEL")
NOTICES = Path(__file__).resolve().parents[2] / "THIRD_PARTY_NOTICES.txt"

pytestmark = pytest.mark.skipif(not WHEEL, reason="VORNIK_WHEEL names no wheel")


def bundled_crates():
    return re.findall(r"^==== (\S+) \(licence: .*\) ====$", NOTICES.read_text(encoding="utf-8"), re.M)


def test_wheel_holds_the_module_the_stubs_and_one_notice_per_crate():
    with zipfile.ZipFile(WHEEL) as wheel:
        names = wheel.namelist()
        (dist_info,) = {name.split("/")[0] for name in names if name.split("/")[0].endswith(".dist-info")}
        assert "vornik.abi3.so" in names
        assert "vornik-stubs/__init__.pyi" in names
        notices = {}
        for name in names:
            parts = name.split("/")
            if parts[:2] == [dist_info, "licenses"] and len(parts) == 4:
                notices.setdefault(parts[2], []).append(wheel.read(name).decode("utf-8"))
        crates = bundled_crates()
        assert len(crates) == 23 and "tree-sitter" in crates
        assert sorted(notices) == sorted(crates)
        for crate, texts in notices.items():
            assert any("Permission" in text or "License" in text for text in texts), crate
        metadata = wheel.read(f"{dist_info}/METADATA").decode("utf-8")
        assert "Classifier: Typing :: Typed" in metadata
        # Nothing but the module, its stubs and the metadata.
        assert {name.split("/")[0] for name in names} == {"vornik.abi3.so", "vornik-stubs", dist_info}


GLIBC_LIBRARIES = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}


def test_wheel_is_tagged_with_the_glibc_its_module_needs(tmp_path):
    with zipfile.ZipFile(WHEEL) as wheel:
        (dist_info,) = {name.split("/")[0] for name in wheel.namelist() if name.split("/")[0].endswith(".dist-info")}
        tags = re.findall(r"^Tag: (\S+)$", wheel.read(f"{dist_info}/WHEEL").decode("utf-8"), re.M)
        module = tmp_path / "vornik.abi3.so"
        module.write_bytes(wheel.read("vornik.abi3.so"))
    headers = subprocess.run(["objdump", "-p", str(module)], capture_output=True, text=True, check=True).stdout
    # Only glibc, by versioned symbols: libstdc++ and everything else is linked into the module.
    assert set(re.findall(r"^  NEEDED +(\S+)$", headers, re.M)) <= GLIBC_LIBRARIES
    references = headers.split("Version References:")[1]
    assert set(re.findall(r"required from (\S+):", references)) <= GLIBC_LIBRARIES
    newest = max(int(minor) for minor in re.findall(r" GLIBC_2\.(\d+)(?:\.\d+)?$", references, re.M))
    platform = f"manylinux_2_{newest}_x86_64"
    assert tags == [f"cp311-abi3-{platform}"]
    assert os.path.basename(WHEEL).endswith(f"-cp311-abi3-{platform}.whl")
