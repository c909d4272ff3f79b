"""The Python examples draw the same pictures, byte for byte, as the
JavaScript examples they were converted from."""
import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(os.environ["PIXMORA_SOURCE_DIR"]) / "examples"
SCRIPTS = sorted(p.stem for p in EXAMPLES.glob("*.js"))
# Recordings last as long as the clock says: the same files, not the same bytes.
RECORDINGS = {"capture"}
TEST_DEVICES = {"PIXMORA_TEST_DEVICES": "video:Test Camera;audio:Test Microphone"}
# Scripts that work on pictures already in their folder: the script whose
# pictures they are given first.
GIVEN = {"thumbnails": "photos"}


def files(folder):
    """The files under a folder, subfolders' included, by their relative paths."""
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def test_every_script_has_a_python_version():
    assert SCRIPTS and SCRIPTS == sorted(p.stem for p in (EXAMPLES / "python").glob("*.py"))


@pytest.mark.parametrize("name", SCRIPTS)
def test_the_python_example_draws_what_the_script_draws(name, tmp_path):
    js, py = tmp_path / "js", tmp_path / "py"
    js.mkdir()
    py.mkdir()
    env = dict(os.environ, **TEST_DEVICES) if name in RECORDINGS else None
    if name in GIVEN:
        for folder in (js, py):
            subprocess.run([os.environ["PIXMORA_COMMAND"], "run", str(EXAMPLES / f"{GIVEN[name]}.js"), str(folder)],
                           check=True, capture_output=True)
    subprocess.run([os.environ["PIXMORA_COMMAND"], "run", str(EXAMPLES / f"{name}.js"), str(js)],
                   check=True, capture_output=True, env=env)
    subprocess.run([sys.executable, str(EXAMPLES / "python" / f"{name}.py"), str(py)], check=True, capture_output=True,
                   env=env)
    pictures = files(js)
    assert pictures and pictures == files(py)
    if name in RECORDINGS:
        return
    for picture in pictures:
        assert (js / picture).read_bytes() == (py / picture).read_bytes(), picture
