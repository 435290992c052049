"""The stub file names what the module has, no more and no less, so that editors complete it."""

import ast
import pathlib

import pramo


def stub():
    path = pathlib.Path(pramo.__file__).with_name("pramo.pyi")
    return ast.parse(path.read_text())


def public(names):
    return {name for name in names if not name.startswith("_")}


def members(node):
    names = set()
    for item in node.body:
        if isinstance(item, (ast.FunctionDef, ast.ClassDef)):
            names.add(item.name)
        elif isinstance(item, ast.AnnAssign):
            names.add(item.target.id)
    return public(names)


def test_the_stubs_name_every_public_name_of_the_module():
    tree = stub()
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    assert members(tree) == public(dir(pramo))
    for name, node in classes.items():
        assert members(node) == public(dir(getattr(pramo, name))), name
