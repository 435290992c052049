#!/usr/bin/env bash
# Runs the README's Python example in docs/images, which makes the pictures the README shows
# (tests/python/test_readme.py checks that the example still makes exactly these). Needs the
# module built (scripts/run.sh) and Debian's python3-nibabel and mricron-data (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHONPATH=${PRAMO_PYTHON_DIR:-$(pwd)/build/release/python}
example=$(/usr/bin/python3 -c "import re, sys; print(re.search(r'<!-- the Python example -->\n\`\`\`python\n(.*?)\n\`\`\`', open('README.md').read(), re.S).group(1))")
(cd docs/images && /usr/bin/python3 -c "$example")
