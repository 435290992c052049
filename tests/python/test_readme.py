"""The README's Python example runs as it stands and makes the README's pictures."""

import os
import re

from conftest import SOURCE


def readme_example():
    text = (SOURCE / "README.md").read_text()
    return re.search(r"<!-- the Python example -->\n```python\n(.*?)\n```", text, re.S).group(1)


def test_the_readme_example_makes_its_pictures(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    exec(compile(readme_example(), "README.md", "exec"), {"__name__": "readme"})
    pictures = ["python-two-level.png"] + [f"python-turn-{n}.png" for n in range(1, 5)]
    assert sorted(os.listdir(tmp_path)) == sorted(pictures)
    for name in pictures:
        assert (tmp_path / name).read_bytes() == (SOURCE / "docs" / "images" / name).read_bytes(), name
