"""Each test module gets a registry of its own, with the build's library and
the host's test server registered in it."""
import os
import subprocess

import pytest


@pytest.fixture(scope="module", autouse=True)
def registry(tmp_path_factory):
    path = tmp_path_factory.mktemp("registry") / "registry"
    saved = {k: os.environ.get(k) for k in ("PIXMORA_REGISTRY", "PIXMORA_SYSTEM_REGISTRY")}
    os.environ["PIXMORA_REGISTRY"] = str(path)
    os.environ.pop("PIXMORA_SYSTEM_REGISTRY", None)
    for library in (os.environ["PIXMORA_SERVER_LIBRARY"], os.environ["PIXMORA_TESTSERVER"]):
        subprocess.run([os.environ["PIXMORA_COMMAND"], "register", library], check=True, capture_output=True)
    yield path
    for k, v in saved.items():
        if v is None:
            os.environ.pop(k, None)
        else:
            os.environ[k] = v


@pytest.fixture
def scratch(tmp_path):
    return tmp_path
