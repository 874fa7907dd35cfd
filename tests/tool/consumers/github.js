// SPDX-License-Identifier: Apache-2.0
// Writes, through the Actions toolkit's own encoder (@actions/core), the
// workflow command of every finding of a check report in JSON:
//   node github.js NODE_MODULES REPORT.json ROOT
// The test compares these lines with `check --format github`.
const path = require('path');
const fs = require('fs');
const core = require(path.join(process.argv[2], '@actions/core'));
const report = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const root = process.argv[4];
const place = (at) => (at.file === null ? root : root + at.file) +
    (at.line ? ':' + at.line + ':' + at.column : '');
for (const f of report.findings) {
  let message = f.message + ' [' + f.rule + ']';
  for (const note of f.notes) message += '\n' + place(note) + ': note: ' + note.message;
  const properties = {title: f.rule};
  if (f.file !== null) properties.file = root + f.file;
  if (f.line) {
    properties.startLine = f.line;
    properties.startColumn = f.column;
    // The range runs to the end of what is at fault; a column only on one
    // line, and the last character's own (JSON's end is the one after it).
    if (f.end && f.end.line) {
      properties.endLine = f.end.line;
      if (f.end.line === f.line) properties.endColumn = Math.max(f.column, f.end.column - 1);
    }
  }
  const annotate = {error: core.error, warning: core.warning, note: core.notice}[f.severity];
  annotate(message, properties);
}
