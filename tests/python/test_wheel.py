"""The built wheel's contents: the module, its stubs, and one licence notice per crate compiled
into the module. scripts/test.sh names the wheel in VORNIK_WHEEL; without it there is nothing
to read."""
import os
import re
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
