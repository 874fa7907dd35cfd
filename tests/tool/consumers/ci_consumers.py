#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Validates a CI format of `check` with a real reader of that format, on
# examples/broken and on a tree whose root and names hold the characters
# each format must escape. What the reader got is compared with the
# findings of `check --format json`.
#
#   ci_consumers.py FORMAT TOOL SOURCE_DIR WORK NPM
#
# github       our lines equal those the Actions toolkit (@actions/core, npm)
#              writes for the same annotations;
# junit        Debian's python3-junitparser reads the suite, its cases and
#              failures;
# checkstyle   the checkstyle package reviewdog reads reports with (Debian's
#              golang-github-haya14busa-go-checkstyle-dev) reads every file
#              and error;
# codeclimate  TypeScript checks the report against the published Code
#              Climate types (codeclimate-types, npm); fingerprints are
#              unique and those of the SARIF log.
# Prints "skipping" and exits 0 when the reader cannot be had.
import json
import os
import shutil
import subprocess
import sys

FORMAT, TOOL, SOURCE, WORK, NPM = (sys.argv[1:] + [""] * 5)[:5]
HERE = os.path.dirname(os.path.abspath(__file__))
NPM_PACKAGES = ["@actions/core@1.10.1", "typescript@5.4.5", "codeclimate-types@0.3.1"]


def skip(why):
    print(why + ": skipping the " + FORMAT + " validation")
    sys.exit(0)


def fail(why):
    print("FAIL " + FORMAT + ": " + why)
    sys.exit(1)


def check(root, fmt):
    run = subprocess.run([TOOL, "check", "--root", root, "--format", fmt],
                         capture_output=True, text=True)
    if run.returncode not in (0, 1) or run.stderr:
        fail("check --format %s exited %d: %s" % (fmt, run.returncode, run.stderr))
    return run.stdout


def node_modules():
    prefix = os.path.join(WORK, "ci-consumers")
    modules = os.path.join(prefix, "node_modules")
    if not all(os.path.isdir(os.path.join(modules, p.rsplit("@", 1)[0])) for p in NPM_PACKAGES):
        if not NPM:
            skip("npm is missing")
        installed = subprocess.run([NPM, "install", "--prefix", prefix, "--no-audit", "--no-fund"]
                                   + NPM_PACKAGES, capture_output=True, text=True, timeout=600)
        if installed.returncode != 0:
            skip("the npm registry cannot be reached")
    return modules


def odd_tree():
    # A root whose name holds what workflow commands and XML must escape,
    # and a setting of such a name defined twice (an error with a note).
    root = os.path.join(WORK, "ci odd,%:root&<'\"")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "vendor", "etc"))
    with open(os.path.join(root, "vendor", "etc", "media_codecs.xml"), "w") as f:
        f.write('<MediaCodecs>\n  <Settings>\n'
                '    <Setting name="p%25,q:r&lt;&amp;&quot;\'&gt;" value="1"/>\n'
                '    <Setting name="p%25,q:r&lt;&amp;&quot;\'&gt;" value="2"/>\n'
                '  </Settings>\n  <Decoders><MediaCodec name="a.decoder" type="audio/x-a">'
                '<Limt name="size"/></MediaCodec></Decoders>\n</MediaCodecs>\n')
    return root


def validate_github(root, report, out):
    modules = node_modules()
    report_path = os.path.join(WORK, "ci-report.json")
    with open(report_path, "w") as f:
        json.dump(report, f)
    node = shutil.which("node") or skip("node is missing")
    expected = subprocess.run([node, os.path.join(HERE, "github.js"), modules, report_path, root],
                              capture_output=True, text=True, check=True).stdout
    lines = out.splitlines(keepends=True)
    if "".join(lines[:-1]) != expected:
        fail("the workflow commands differ from the toolkit's:\n%s\nexpected:\n%s"
             % ("".join(lines[:-1]), expected))
    if lines[-1].startswith("::"):
        fail("the summary line is a command")


def expected_by_file(root, report):
    files = {}
    for f in report["findings"]:
        name = root + f["file"] if f["file"] is not None else root
        files.setdefault(name, []).append(f)
    return files


def validate_junit(root, report, path):
    try:
        import junitparser
    except ImportError:
        skip("python3-junitparser is missing")
    xml = junitparser.JUnitXml.fromfile(path)
    suites = list(xml)
    if len(suites) != 1:
        fail("%d test suites, not 1" % len(suites))
    suite = suites[0]
    cases = list(suite)
    expected = expected_by_file(root, report)
    got = {}
    for case in cases:
        failures = [r for r in case.result if isinstance(r, junitparser.Failure)]
        got[case.name] = [(r.type, r.message) for r in failures]
    for name, findings in expected.items():
        want = [(f["rule"], f["message"]) for f in findings]
        if got.get(name) != want:
            fail("test case %r has failures %r, not %r" % (name, got.get(name), want))
    failing = sum(1 for v in got.values() if v)
    if suite.tests != len(cases) or suite.failures != failing or failing != len(expected):
        fail("suite counts tests=%s failures=%s for %d cases, %d failing"
             % (suite.tests, suite.failures, len(cases), failing))


def validate_checkstyle(root, report, path):
    go = shutil.which("go") or skip("go is missing")
    gopath = "/usr/share/gocode"
    if not os.path.isdir(os.path.join(gopath, "src/github.com/haya14busa/go-checkstyle")):
        skip("golang-github-haya14busa-go-checkstyle-dev is missing")
    env = dict(os.environ, GO111MODULE="off", GOPATH=gopath, GOFLAGS="",
               GOCACHE=os.path.join(WORK, "gocache"))
    run = subprocess.run([go, "run", os.path.join(HERE, "checkstyle.go"), path],
                         capture_output=True, text=True, env=env)
    if run.returncode != 0:
        fail("the reader refused the report: " + run.stderr)
    result = json.loads(run.stdout)
    got = {f["Name"]: [(e["Line"], e["Column"], e["Severity"], e["Message"], e["Source"])
                       for e in f["Errors"]] for f in result["Files"]}
    want = {name: [(f["line"], f["column"], f["severity"], f["message"],
                    "media-codecs." + f["rule"]) for f in findings]
            for name, findings in expected_by_file(root, report).items()}
    if got != want:
        fail("the reader got %r, not %r" % (got, want))


def validate_codeclimate(root, report, out):
    modules = node_modules()
    issues = json.loads(out)
    source = os.path.join(WORK, "ci-codeclimate.ts")
    with open(source, "w") as f:
        f.write('import type { Issue } from "codeclimate-types";\n'
                "export const report: Issue[] = " + out + ";\n")
    config = os.path.join(WORK, "ci-tsconfig.json")
    with open(config, "w") as f:
        json.dump({"compilerOptions": {"strict": True, "noEmit": True, "types": [],
                                       "moduleResolution": "node", "baseUrl": modules,
                                       "paths": {"codeclimate-types": ["codeclimate-types"]}},
                   "files": [source]}, f)
    tsc = os.path.join(modules, ".bin", "tsc")
    run = subprocess.run([tsc, "--project", config], capture_output=True, text=True)
    if run.returncode != 0:
        fail("the report does not fit the Code Climate types:\n" + run.stdout + run.stderr)
    prints = [i["fingerprint"] for i in issues]
    if len(set(prints)) != len(prints) or len(prints) != len(report["findings"]):
        fail("fingerprints are not one a finding: %r" % prints)
    sarif = json.loads(check(root, "sarif"))
    partial = [r["partialFingerprints"]["mediaCodecs/v1"] for r in sarif["runs"][0]["results"]]
    if partial != prints:
        fail("SARIF's partialFingerprints %r differ from %r" % (partial, prints))
    for issue, f in zip(issues, report["findings"]):
        if issue["check_name"] != f["rule"] or issue["description"] != f["message"]:
            fail("issue %r is not finding %r" % (issue, f))


def main():
    os.makedirs(WORK, exist_ok=True)
    suffix = {"github": "txt", "junit": "xml", "checkstyle": "xml", "codeclimate": "json"}[FORMAT]
    for root in [os.path.join(SOURCE, "examples", "broken"), odd_tree()]:
        report = json.loads(check(root, "json"))
        out = check(root, FORMAT)
        path = os.path.join(WORK, "ci-check." + FORMAT + "." + suffix)
        with open(path, "w") as f:
            f.write(out)
        if suffix == "xml":
            lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
            if lint.returncode != 0:
                fail("not well-formed XML: " + lint.stderr)
        globals()["validate_" + FORMAT](root, report, path if suffix == "xml" else out)
        print("%s: %s read as written (%d findings)" % (FORMAT, root, len(report["findings"])))


main()
