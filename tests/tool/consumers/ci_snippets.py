#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Runs the CI snippets of the README as far as they run offline: on a copy
# of examples/broken as "device", the baseline command of the README, then
# every media-codecs command of the GitHub Actions and GitLab CI snippets
# (the package installs and the uploads need a runner). The command that
# checks against the baseline must pass; each file a snippet hands on must
# be there and read as JSON or XML.
#
#   ci_snippets.py TOOL SOURCE_DIR WORK
import json
import os
import re
import shutil
import subprocess
import sys
import xml.dom.minidom

import yaml

TOOL, SOURCE, WORK = sys.argv[1:4]


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def blocks(readme, language):
    return re.findall(r"```" + language + r"\n(.*?)```", readme, re.S)


def run(command, cwd):
    env = dict(os.environ, PATH=os.path.dirname(TOOL) + os.pathsep + os.environ["PATH"])
    done = subprocess.run(["sh", "-c", command], cwd=cwd, env=env, capture_output=True, text=True)
    print("$ %s  -> %d" % (command, done.returncode))
    return done


def fresh_tree(name):
    work = os.path.join(WORK, name)
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(SOURCE, "examples", "broken"), os.path.join(work, "device"))
    return work


def check_files(work, files):
    for name in files:
        path = os.path.join(work, name)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            fail("the snippet hands on %s, which was not written" % name)
        with open(path) as f:
            text = f.read()
        try:
            json.loads(text) if name.endswith((".json", ".sarif")) else xml.dom.minidom.parseString(text)
        except Exception as e:  # noqa: BLE001 - any reader error fails the test
            fail("%s does not read: %s" % (name, e))


def run_commands(work, commands, baseline):
    for command in commands:
        if not command.startswith("media-codecs "):
            continue
        done = run(command, work)
        if "--baseline" in command and "--write-baseline" not in command and done.returncode != 0:
            fail("the check against the baseline failed:\n" + done.stdout + done.stderr)
        if done.returncode not in (0, 1) or done.stderr:
            fail("%r exited %d: %s" % (command, done.returncode, done.stderr))
    print("%s: ran, baseline %s" % (work, baseline))


def main():
    with open(os.path.join(SOURCE, "README.md")) as f:
        readme = f.read()
    start = readme.index("## media-codecs check in CI")
    section = readme[start:readme.index("\n## ", start + 1)]
    record = [line for line in blocks(section, "sh")[0].splitlines() if line.strip()]
    documents = [yaml.safe_load(block) for block in blocks(section, "yaml")]
    if len(documents) != 2:
        fail("the CI section has %d YAML snippets, not 2" % len(documents))
    github, gitlab = documents
    work = fresh_tree("github")
    run_commands(work, record, "recorded")
    steps = github["jobs"]["check"]["steps"]
    run_commands(work, [s["run"] for s in steps if "run" in s], "used")
    check_files(work, [s["with"]["sarif_file"] for s in steps if "with" in s])
    work = fresh_tree("gitlab")
    run_commands(work, record, "recorded")
    job = gitlab["media-codecs"]
    run_commands(work, job["script"], "used")
    check_files(work, list(job["artifacts"]["reports"].values()))
    print("ci snippets: both ran")


main()
