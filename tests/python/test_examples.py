"""The Python examples draw the same pictures, byte for byte, as the
JavaScript examples they were converted from."""
import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(os.environ["PIXMORA_SOURCE_DIR"]) / "examples"
SCRIPTS = sorted(p.stem for p in EXAMPLES.glob("*.js"))


def test_every_script_has_a_python_version():
    assert SCRIPTS and SCRIPTS == sorted(p.stem for p in (EXAMPLES / "python").glob("*.py"))


@pytest.mark.parametrize("name", SCRIPTS)
def test_the_python_example_draws_what_the_script_draws(name, tmp_path):
    js, py = tmp_path / "js", tmp_path / "py"
    js.mkdir()
    py.mkdir()
    subprocess.run([os.environ["PIXMORA_COMMAND"], "run", str(EXAMPLES / f"{name}.js"), str(js)],
                   check=True, capture_output=True)
    subprocess.run([sys.executable, str(EXAMPLES / "python" / f"{name}.py"), str(py)], check=True, capture_output=True)
    pictures = sorted(p.name for p in js.iterdir())
    assert pictures and pictures == sorted(p.name for p in py.iterdir())
    for picture in pictures:
        assert (js / picture).read_bytes() == (py / picture).read_bytes(), picture
