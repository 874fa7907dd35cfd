// SPDX-License-Identifier: Apache-2.0
// report: what many device trees have in common and where they differ, as
// one HTML page or one JSON document. Trees load in parallel, each on one
// thread from its start to its check; each finished tree is folded into the
// report in the order of the command line, so the output never depends on
// which thread finished first, and only what the report keeps stays in
// memory.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Escape.h"
#include "cli/Subcommands.h"
#include "output/ReportModel.h"
#include "output/ReportWriters.h"

namespace mediacodecs {

namespace {

std::string checkJobs(const std::string& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long jobs = strtoul(value.c_str(), &end, 10);
    const bool digits =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || *end != '\0' || errno != 0 || jobs == 0 || jobs > 1024) {
        return "takes a number of parallel loads from 1 to 1024, not '" + escapeText(value) + "'";
    }
    return "";
}

std::string checkName(const std::string& value) {
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0) {
        return "takes ROOT=NAME, not '" + escapeText(value) + "'";
    }
    return "";
}

// The trees of a report, folded in as they finish, in their order.
class FleetLoad {
  public:
    FleetLoad(std::vector<std::string> roots, std::vector<std::string> names)
        : mRoots(std::move(roots)), mNames(std::move(names)), mReady(mRoots.size()) {}

    // Loads every tree on jobs threads; rethrows the first exception a
    // load threw (std::bad_alloc: the tool's out-of-memory message).
    FleetReport run(size_t jobs) {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < jobs && t < mRoots.size(); ++t) {
            threads.emplace_back([this] { work(); });
        }
        for (std::thread& thread : threads) thread.join();
        if (mFailure) std::rethrow_exception(mFailure);
        finishProgress();
        return mMerger.finish();
    }

  private:
    void work() {
        for (;;) {
            const size_t index = mNext.fetch_add(1);
            if (index >= mRoots.size() || mStop.load()) return;
            try {
                LoadOptions options = checkLoadOptions();
                options.codecs = true;
                const Catalogue catalogue = loadCatalogue(mRoots[index], options);
                const CheckReport report = checkCatalogue(catalogue, CheckOptions());
                finished(index, summarizeDevice(mNames[index], catalogue, report));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mMutex);
                if (!mFailure) mFailure = std::current_exception();
                mStop.store(true);
                return;
            }
        }
    }

    // Folds in every tree that is next in line.
    void finished(size_t index, DeviceData device) {
        const std::lock_guard<std::mutex> lock(mMutex);
        mReady[index] = std::move(device);
        while (mMerged < mReady.size() && mReady[mMerged]) {
            mMerger.add(std::move(*mReady[mMerged]));
            mReady[mMerged].reset();
            ++mMerged;
        }
        ++mDone;
        showProgress();
    }

    // One line on a terminal, rewritten in place.
    void showProgress() const {
        if (!mProgress) return;
        std::cerr << "\rmedia-codecs: loaded " << mDone << " of " << mRoots.size() << " trees"
                  << std::flush;
    }
    void finishProgress() const {
        if (mProgress && mDone > 0) std::cerr << "\r\x1b[K" << std::flush;
    }

    const std::vector<std::string> mRoots;
    const std::vector<std::string> mNames;
    const bool mProgress = isatty(STDERR_FILENO) != 0;
    std::atomic<size_t> mNext{0};
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::vector<std::optional<DeviceData>> mReady;
    size_t mMerged = 0;
    size_t mDone = 0;
    FleetMerger mMerger;
    std::exception_ptr mFailure;
};

// Each root's name: its directory's name, or what --name ROOT=NAME gives.
bool deviceNames(const Parsed& parsed, std::vector<std::string>* names) {
    for (const std::string& root : parsed.arguments) names->push_back(deviceNameOf(root));
    for (const std::string& given : parsed.values("--name")) {
        const size_t equals = given.find('=');
        const std::string root = given.substr(0, equals);
        bool found = false;
        for (size_t i = 0; i < parsed.arguments.size(); ++i) {
            if (parsed.arguments[i] != root) continue;
            (*names)[i] = given.substr(equals + 1);
            found = true;
        }
        if (!found) {
            std::cerr << "media-codecs: --name " << escapeText(given) << " names no ROOT given\n";
            return false;
        }
    }
    return true;
}

int runReport(const Parsed& parsed, std::ostream& out) {
    if (!rootsUsable(parsed.arguments)) return kExitTrouble;
    std::vector<std::string> names;
    if (!deviceNames(parsed, &names)) return kExitTrouble;
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t jobs =
        parsed.has("--jobs") ? std::stoul(parsed.value("--jobs", "1")) : (cores == 0 ? 1 : cores);
    FleetLoad load(parsed.arguments, std::move(names));
    const FleetReport report = load.run(jobs);
    if (parsed.value("--format", "html") == "json") {
        renderReportJson(report, out);
    } else {
        renderReportHtml(report, out);
    }
    return 0;
}

}  // namespace

Command reportCommand() {
    Option jobs = valueOption("--jobs", "N", "Load N trees at once (default: the number of cores)",
                              {}, checkJobs);
    jobs.shortName = "-j";
    Option name = valueOption("--name", "ROOT=NAME",
                              "Call the device of ROOT NAME (default: the root's directory "
                              "name); may be given for each ROOT",
                              {}, checkName);
    name.repeats = true;
    return Command{
        "report",
        "Print one page of what many device trees have in common and where they differ",
        {"[--format html|json] [--name ROOT=NAME]... [-j N] ROOT..."},
        {valueOption("--format", "FORMAT",
                     "html (one self-contained page, the default) or json (one document)",
                     {"html", "json"}),
         name, jobs},
        {Argument{"ROOT", "A device tree, one a device", true, true, checkNotEmpty}},
        {"Loads and checks each tree once and prints a summary, each device with its "
         "findings by severity and its most frequent rules, a matrix of codecs and devices "
         "(present, absent, present with entries that differ) and, for each codec and media "
         "type, the entries that differ beside the first device's value. The page needs no "
         "network. A progress line goes to standard error when it is a terminal."},
        {"0  printed", troubleStatus()},
        runReport};
}

}  // namespace mediacodecs
