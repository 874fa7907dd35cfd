// SPDX-License-Identifier: Apache-2.0
// The fleet report as one HTML page: the summary, the devices with their
// findings, the matrix of codecs and devices, and the entries that differ.
// Every element a test or a script reads carries a class or a data-
// attribute: tr.codec with data-codec and its td.cell.present|absent|differs
// with data-device, tr.device with data-errors and data-warnings,
// td.value.reference|same|differs|missing|absent with data-device in the
// tables of differences (one column a device that has the codec).
#include <string>
#include <string_view>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/Escape.h"
#include "output/ReportWriters.h"
#include "output/XmlText.h"

namespace mediacodecs {

namespace {

// Text from the files as HTML: first the escapes of the text outputs (no
// control character, no bidirectional override survives), then HTML's.
std::string html(std::string_view text) {
    return markupEscaped(escapeText(text), "&#39;");
}

// The class names here are those the sections below write into their cells, so a name changed in
// one place must change in the other. absent and differs serve both the matrix and the tables of
// differences.
constexpr char kStyle[] = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #1d2330; }
h1 { font-size: 1.5em; margin: 0 0 .5em; }
h2 { font-size: 1.2em; margin: 1.5em 0 .5em; }
h3 { font-size: 1em; margin: 1em 0 .3em; font-family: monospace; }
table { border-collapse: collapse; }
th, td { border: 1px solid #c9ced8; padding: .2em .5em; text-align: left; vertical-align: top; }
thead th { background: #eef1f6; cursor: pointer; position: sticky; top: 0; }
#summary dl { display: grid; grid-template-columns: max-content max-content; gap: .1em 1em; }
#summary dt { font-weight: 600; }
.cell { text-align: center; min-width: 2em; }
.present { background: #dff3e3; }
.absent { background: #f4f4f4; color: #8a8f99; }
.differs { background: #fde7c8; }
.missing { background: #f9d6d5; }
.reference { background: #e3ecfb; }
.same { color: #8a8f99; }
.errors-yes { color: #b3261e; font-weight: 600; }
code, .mono { font-family: monospace; }
#filter { margin-bottom: .5em; padding: .2em .4em; min-width: 20em; }
)";

// Filters the codecs by name and sorts a table by a column; nothing else.
// "#filter=TEXT" at the end of the page's address fills the filter, so that
// a filtered view can be linked to.
constexpr char kScript[] = R"(
var filter = document.getElementById('filter');
function applyFilter() {
  var text = filter.value.toLowerCase();
  document.querySelectorAll('tr.codec, section.codec').forEach(function (row) {
    row.hidden = text !== '' && row.dataset.codec.toLowerCase().indexOf(text) < 0;
  });
}
filter.addEventListener('input', applyFilter);
if (location.hash.indexOf('#filter=') === 0) {
  filter.value = decodeURIComponent(location.hash.slice(8));
  applyFilter();
}
document.querySelectorAll('table.sortable thead th').forEach(function (th, column) {
  th.addEventListener('click', function () {
    var body = th.closest('table').tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    var up = th.dataset.order !== 'up';
    th.dataset.order = up ? 'up' : 'down';
    rows.sort(function (a, b) {
      var x = a.cells[column].textContent, y = b.cells[column].textContent;
      var n = parseFloat(x) - parseFloat(y);
      var order = isNaN(n) ? x.localeCompare(y) : n;
      return up ? order : -order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
  });
});
)";

void summarySection(const FleetReport& report, std::ostream& out) {
    // All the figures come from one summarize() call, and each has an id of its own so that it can
    // be read without counting the rows of the list.
    const FleetSummary s = summarize(report);
    out << "<section id=\"summary\"><h2>Summary</h2><dl>\n"
        << "<dt>devices</dt><dd id=\"summary-devices\">" << s.devices << "</dd>\n"
        << "<dt>codecs</dt><dd id=\"summary-codecs\">" << s.codecs << "</dd>\n"
        << "<dt>alike on every device</dt><dd id=\"summary-alike\">" << s.codecsAlike << "</dd>\n"
        << "<dt>absent from some device</dt><dd id=\"summary-missing\">" << s.codecsMissingSomewhere
        << "</dd>\n"
        << "<dt>with entries that differ</dt><dd id=\"summary-differing\">" << s.codecsDiffering
        << "</dd>\n"
        << "<dt>devices with errors</dt><dd id=\"summary-devices-with-errors\">"
        << s.devicesWithErrors << "</dd>\n"
        << "<dt>findings</dt><dd id=\"summary-findings\">" << s.errors << " errors, " << s.warnings
        << " warnings</dd>\n"
        << "</dl></section>\n";
}

void devicesSection(const FleetReport& report, std::ostream& out) {
    out << "<section id=\"devices\"><h2>Devices</h2>\n<table class=\"sortable\" "
           "id=\"device-table\"><thead><tr><th>device</th><th>root</th><th>status</th>"
           "<th>codecs</th><th>errors</th><th>warnings</th><th>top rules</th></tr></thead>"
           "<tbody>\n";
    // The position in report.devices is the device's identity throughout the page: data-device
    // holds it in the matrix and in the tables of differences too, so a cell can be traced to its
    // row here.
    for (size_t d = 0; d < report.devices.size(); ++d) {
        const FleetDevice& device = report.devices[d];
        out << "<tr class=\"device\" data-device=\"" << d << "\" data-errors=\"" << device.errors
            << "\" data-warnings=\"" << device.warnings << "\"><td class=\"name\">"
            << html(device.name) << "</td><td class=\"mono\">" << html(device.root)
            << "</td><td class=\"status\">" << velmora::statusName(device.status);
        // The failure follows the status name after a colon, and a device without one shows the
        // name alone.
        if (!device.failure.empty()) out << ": " << html(device.failure);
        // The class attribute is left open so that errors-yes can join it. A device with 2 errors
        // gets class="errors errors-yes", one with 0 gets class="errors".
        out << "</td><td class=\"codecs\">" << device.codecs << "</td><td class=\"errors"
            << (device.errors > 0 ? " errors-yes" : "") << "\">" << device.errors
            << "</td><td class=\"warnings\">" << device.warnings << "</td><td class=\"rules\">";
        // The three rules with the most findings.
        for (size_t r = 0; r < device.rules.size() && r < 3; ++r) {
            out << (r == 0 ? "" : ", ") << "<code class=\"rule\" data-count=\""
                << device.rules[r].count << "\">" << html(device.rules[r].rule) << "</code> "
                << device.rules[r].count;
        }
        out << "</td></tr>\n";
    }
    out << "</tbody></table></section>\n";
}

// Writes one header a device, in report order. The matrix rows write their cells by the same
// index, so the two orders have to stay alike for a mark to stand under its device.
void deviceHeaders(const FleetReport& report, std::ostream& out) {
    for (const FleetDevice& device : report.devices) out << "<th>" << html(device.name) << "</th>";
}

void matrixSection(const FleetReport& report, std::ostream& out) {
    // The script looks the input up by the id "filter" and attaches a listener to it right away,
    // so the page needs this element even when the report has no codecs.
    out << "<section id=\"matrix\"><h2>Codecs and devices</h2>\n"
        << "<input id=\"filter\" type=\"search\" placeholder=\"Filter codecs by name\">\n"
        << "<table class=\"sortable\" id=\"matrix-table\"><thead><tr><th>codec</th>";
    deviceHeaders(report, out);
    out << "</tr></thead><tbody>\n";
    // Absent, present, differs.
    constexpr const char* kMarks[] = {"\u2014", "\u2713", "\u2260"};
    for (const FleetCodec& codec : report.codecs) {
        // Escaped once and used twice, as the attribute the filter compares with and as the text
        // shown.
        const std::string name = html(codec.name);
        out << "<tr class=\"codec\" data-codec=\"" << name << "\"><th class=\"mono\">" << name
            << "</th>";
        for (size_t d = 0; d < codec.cells.size(); ++d) {
            // The cell's number picks its mark, so FleetCell has to count absent as 0, present as
            // 1 and differs as 2, the order of kMarks. A new kind of cell needs a mark there as
            // well.
            const FleetCell cell = codec.cells[d];
            out << "<td class=\"cell " << cellName(cell) << "\" data-device=\"" << d << "\">"
                << kMarks[static_cast<int>(cell)] << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</tbody></table></section>\n";
}

// The devices that have the codec: the columns of its differences.
std::vector<size_t> devicesWith(const FleetCodec& codec) {
    std::vector<size_t> out;
    // The indexes come out in ascending order, so the columns keep the order of the devices. Cells
    // of present, absent and differs give {0, 2}: a codec that differs is still one the device
    // has.
    for (size_t d = 0; d < codec.cells.size(); ++d) {
        if (codec.cells[d] != FleetCell::kAbsent) out.push_back(d);
    }
    return out;
}

// The value of device d in a row of differences.
void differenceValue(const FleetDifference& difference, size_t d, std::ostream& out) {
    // Stays null when the device is not among the others, which means that it is the reference,
    // has the same value or was not compared; the branches below tell these apart.
    const FleetValue* other = nullptr;
    for (const FleetValue& each : difference.others) {
        if (each.device == d) other = &each;
    }
    // The bounds test comes first because compared may be shorter than the list of devices; a
    // device beyond its end counts as not compared.
    const bool compared = d < difference.compared.size() && difference.compared[d];
    out << "<td class=\"value ";
    // The order of the branches matters, because a device listed in others may also be marked as
    // compared, and testing compared earlier would show it as the same. Take reference device 0,
    // others holding device 2 with "30" and device 3 without a value, and devices 0 to 3 compared:
    // device 0 shows the reference, 1 shows =, 2 shows 30 and 3 shows (none).
    if (d == difference.referenceDevice) {
        out << "reference\" data-device=\"" << d << "\">" << html(difference.reference);
    } else if (other != nullptr && other->value) {
        out << "differs\" data-device=\"" << d << "\">" << html(*other->value);
    } else if (other != nullptr) {
        // An entry in others without a value stands for a device that was compared and lacks the
        // entry, unlike the empty cell of a device that was not compared.
        out << "missing\" data-device=\"" << d << "\">(none)";
    } else if (compared) {
        out << "same\" data-device=\"" << d << "\">=";
    } else {
        // The device has the codec, but not the media type of the entry.
        out << "absent\" data-device=\"" << d << "\">";
    }
    out << "</td>";
}

void differencesSection(const FleetReport& report, std::ostream& out) {
    out << "<section id=\"differences\"><h2>Entries that differ</h2>\n<p>Each value beside "
           "the reference, the first device's with the entry, for the devices with the codec; "
           "= is the same value, (none) an entry the device lacks.</p>\n";
    for (const FleetCodec& codec : report.codecs) {
        // A codec without differences gets no section at all, so it appears in the matrix only.
        if (codec.differences.empty()) continue;
        const std::string name = html(codec.name);
        // Worked out once for each codec, since both the header and every row walk this list and
        // must agree on the columns. Devices without the codec get no column, so the tables differ
        // in width.
        const std::vector<size_t> columns = devicesWith(codec);
        // The class codec and the data-codec attribute are what the script's filter selects, so
        // this section is hidden and shown together with the codec's row in the matrix.
        out << "<section class=\"codec\" data-codec=\"" << name << "\"><h3>" << name
            << "</h3>\n<table class=\"differences\"><thead><tr><th>media type</th><th>entry</th>"
               "<th>key</th>";
        for (const size_t d : columns) out << "<th>" << html(report.devices[d].name) << "</th>";
        out << "</tr></thead><tbody>\n";
        for (const FleetDifference& difference : codec.differences) {
            out << "<tr class=\"difference\" data-kind=\"" << difference.kind << "\" data-key=\""
                << html(difference.key) << "\"><td class=\"mono\">" << html(difference.type)
                << "</td><td>" << difference.kind << "</td><td class=\"mono\">"
                << html(difference.key) << "</td>";
            // Called for each column, with or without a value, so that no row comes out short and
            // its later cells stay under their own headers.
            for (const size_t d : columns) differenceValue(difference, d, out);
            out << "</tr>\n";
        }
        out << "</tbody></table></section>\n";
    }
    out << "</section>\n";
}

}  // namespace

void renderReportHtml(const FleetReport& report, std::ostream& out) {
    // The policy forbids every load and allows only inline style and script, which is why both are
    // written into the page. An image, a font or a script file added later would be blocked unless
    // the policy changes too.
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
           "<title>media-codecs fleet report</title>\n<style>"
        << kStyle << "</style></head>\n<body>\n<h1>Media codecs of " << report.devices.size()
        << " device trees</h1>\n";
    summarySection(report, out);
    devicesSection(report, out);
    matrixSection(report, out);
    differencesSection(report, out);
    // The script runs as soon as it is parsed and looks up the filter, the rows and the headers at
    // once, so it has to come after all the sections.
    out << "<script>" << kScript << "</script>\n</body></html>\n";
}

}  // namespace mediacodecs
