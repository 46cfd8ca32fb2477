# SPDX-License-Identifier: GPL-3.0-or-later
"""The type stubs tell the truth: every name of the compiled module and of its classes is in
qev/_qev.pyi, and the stubs name nothing the module lacks."""

import ast
import inspect
import pathlib

import qev
from qev import _qev


def stubbed():
    tree = ast.parse(pathlib.Path(_qev.__file__).with_name("_qev.pyi").read_text())
    names = {}

    def walk(body, prefix):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AnnAssign, ast.ClassDef)):
                name = node.target.id if isinstance(node, ast.AnnAssign) else node.name
                names.setdefault(prefix, set()).add(name)
                if isinstance(node, ast.ClassDef):
                    walk(node.body, f"{prefix}.{name}" if prefix else name)
    walk(tree.body, "")
    return names


def public(namespace):
    return {name for name, _ in inspect.getmembers(namespace)
            if not name.startswith("__") and name not in ("_pybind11_conduit_v1_",)}


def test_the_stubs_name_what_the_module_has():
    names = stubbed()
    module = {n for n in public(_qev) if n not in ("Progress", "Number")}
    assert names[""] - {"Progress", "Number"} == module
    for cls in ("Clock", "Script", "Thermometer", "Evaluation", "sim", "sim.ManualClock",
                "sim.VirtualThermometer"):
        obj = _qev
        for part in cls.split("."):
            obj = getattr(obj, part)
        own = public(obj) - (public(_qev.Clock) if cls == "sim.ManualClock" else set())
        assert names.get(cls, set()) - {"__init__"} == own, cls
    assert "Thermometer" in dir(qev) and issubclass(qev.Thermometer, _qev.Thermometer)
