// SPDX-License-Identifier: Apache-2.0
// The forms of a check report that CI systems read, one unit each:
//
//   github       GitHub Actions workflow commands, one a finding:
//                ::warning title=RULE,file=FILE,line=7,endLine=7,col=9,endColumn=14::MESSAGE
//                (notes as further lines of the message), then the summary
//                as a plain line (GithubFormat.cpp);
//   junit        a JUnit XML report: one test suite, a test case a file the
//                load read, a failure a finding (JunitFormat.cpp);
//   checkstyle   a Checkstyle XML report: a file element a file with
//                findings, an error element a finding (CheckstyleFormat.cpp);
//   codeclimate  a Code Climate issue list, as GitLab's code quality report
//                reads it, with the stable fingerprints (CodeClimateFormat.cpp).
//
// FILE is the file as the text form prints it (the root as given plus the
// device path), so a CI run from the repository root with a relative --root
// points into the repository. Text from the files is escaped as the text
// form escapes it, then as the format requires (XmlText.h for both XML
// forms), so nothing from a file can end an element, an attribute or a
// workflow command.
#pragma once

#include <ostream>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Fingerprint.h"

namespace mediacodecs {

void renderCheckGithub(const CheckReport& report, std::ostream& out);

void renderCheckJunit(const Catalogue& catalogue, const CheckReport& report, std::ostream& out);

void renderCheckCheckstyle(const Catalogue& catalogue, const CheckReport& report,
                           std::ostream& out);

// prints: the findings' fingerprints, in their order.
void renderCheckCodeClimate(const CheckReport& report, const std::vector<Fingerprint>& prints,
                            std::ostream& out);

}  // namespace mediacodecs
