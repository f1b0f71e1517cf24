import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "scripts", "check_layers.py")


def run(src):
    return subprocess.run([sys.executable, SCRIPT, str(src)], capture_output=True, text=True)


def test_the_core_keeps_its_layer_order():
    result = run(os.path.join(ROOT, "kvtlint-core", "src"))
    assert result.returncode == 0, result.stdout


def test_an_upward_include_is_reported(tmp_path):
    (tmp_path / "base").mkdir()
    (tmp_path / "rules").mkdir()
    (tmp_path / "engine").mkdir()
    (tmp_path / "rules" / "ok.cpp").write_text('#include "base/text.hpp"\n#include <vector>\n')
    (tmp_path / "rules" / "bad.cpp").write_text('// x\n#include "engine/registry.hpp"\n')
    (tmp_path / "stray.cpp").write_text("")
    result = run(tmp_path)
    assert result.returncode == 1
    assert 'bad.cpp:2: rules/ includes "engine/registry.hpp" from engine/ above it' in result.stdout
    assert "stray.cpp:0: file outside every layer" in result.stdout
    assert "ok.cpp" not in result.stdout
