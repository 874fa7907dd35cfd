// SPDX-License-Identifier: Apache-2.0
// The fleet report as one self-contained HTML page (inline style and a
// small inline script for filtering and sorting; nothing fetched from
// anywhere) and as one JSON document for dashboards. Names and values come
// from the trees' files: the page escapes them as HTML after the escapes of
// the text outputs (check/Escape.h), the JSON as the other JSON outputs do.
#pragma once

#include <ostream>

#include "output/ReportModel.h"

namespace mediacodecs {

void renderReportHtml(const FleetReport& report, std::ostream& out);
void renderReportJson(const FleetReport& report, std::ostream& out);

}  // namespace mediacodecs
