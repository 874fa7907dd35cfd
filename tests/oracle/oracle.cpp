// SPDX-License-Identifier: Apache-2.0
// The oracle: check's findings held against what the load did, on trees no
// one wrote the expected output for. Each seed takes a realistic tree (the
// benchmark's generator, or examples/device), applies one random mutation
// to one of its files, and then
//   - effect: runs check --format json and loads the same tree through the
//     library with an observer; every finding's "effect" must agree with
//     the catalogue changes located at and inside its element and with the
//     load order (see checkEffects);
//   - fix: runs check --fix on one copy, applies the JSON fixes round after
//     round itself on another, and check --diff through patch on a third:
//     the three must give the same files, and the fixed tree must load at
//     least as many codecs, media types and values as before.
//
//   oracle --half effect|fix [--seed N] [--count N] [--seconds S] [--verbose]
//
// runs count seeds from seed on (stopping after S seconds when given),
// prints every failure with its seed and mutation, and exits 1 on any.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "LoadRecord.h"
#include "Mutations.h"
#include "Random.h"
#include "TestSupport.h"
#include "ToolRunner.h"
#include "TreeGenerator.h"
#include "XmlIndex.h"

namespace oracle {

namespace {

using Json = nlohmann::json;
using velmora::testing::readFile;
using velmora::testing::runTool;
using velmora::testing::TempTree;
using velmora::testing::ToolRun;

// Device path without its leading "/" and the file's bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

// The rounds check --fix runs at most, and one more that must find nothing.
constexpr size_t kFixRounds = 8;

Files exampleDevice() {
    Files files;
    const std::filesystem::path base =
        std::filesystem::path(QUILLSTREAM_SOURCE_DIR) / "examples" / "device";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
        if (!entry.is_regular_file()) continue;
        files.emplace_back(std::filesystem::relative(entry.path(), base).string(),
                           readFile(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

Files baseTree(uint64_t seed) {
    if (seed % 4 == 0) return exampleDevice();
    Files files;
    for (const auto& file : velmora::bench::generateDeviceTree(seed, 16 * 1024).files) {
        files.emplace_back(file.devicePath, file.content);
    }
    return files;
}

void writeTree(const Files& files, const TempTree& tree) {
    for (const auto& file : files) tree.write(file.first, file.second);
}

struct Case {
    uint64_t seed = 0;
    std::string what;
    // Rounds of fixes the JSON took (the fix half).
    long rounds = 0;
    std::vector<std::string> failures;

    void fail(const std::string& why) { failures.push_back(why); }
};

Position positionOf(const Json& f) {
    Position p;
    if (f.contains("line") && f.at("line").is_number()) p.line = f.at("line").get<uint32_t>();
    if (f.contains("column") && f.at("column").is_number()) {
        p.column = f.at("column").get<uint32_t>();
    }
    return p;
}

std::string describe(const Json& f) {
    const Position p = positionOf(f);
    return (f.value("file", Json()).is_string() ? f.at("file").get<std::string>() : "(tree)") +
           ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + " [" +
           f.value("rule", "") + "] effect " + f.value("effect", Json()).dump();
}

// The effects of the findings of one JSON document held against the load.
class EffectCheck {
  public:
    EffectCheck(const std::string& root, const LoadRecord& record, Case* c)
        : mRoot(root), mRecord(record), mCase(*c) {}

    void run(const Json& doc) {
        for (const Json& f : doc.at("findings")) one(f, doc);
    }

  private:
    const XmlIndex& index(const std::string& fullPath) {
        const auto found = mIndexes.find(fullPath);
        if (found != mIndexes.end()) return found->second;
        return mIndexes.emplace(fullPath, indexXml(readFile(fullPath))).first->second;
    }

    static bool inside(const IndexedElement& e, const Place& p, const std::string& file) {
        if (p.file != file || !(e.start < p.at)) return false;
        return !e.closed || (!e.empty && p.at < e.end);
    }
    static bool atStart(const IndexedElement& e, const Place& p, const std::string& file) {
        return p.file == file && p.at == e.start;
    }
    template <typename Predicate>
    static bool anyPlace(const RecordedEvent& e, Predicate predicate) {
        if (predicate(e.place)) return true;
        for (const Place& p : e.includedFrom) {
            if (predicate(p)) return true;
        }
        return false;
    }
    template <typename Predicate>
    size_t changes(Predicate predicate) const {
        size_t n = 0;
        for (const RecordedEvent& e : mRecord.events) {
            if (e.change && anyPlace(e, predicate)) ++n;
        }
        return n;
    }

    void one(const Json& f, const Json& doc) {
        const std::string where = describe(f);
        if (!f.contains("effect") || !f.at("effect").is_string()) {
            mCase.fail(where + ": no \"effect\" member");
            return;
        }
        const std::string effect = f.at("effect");
        const Position p = positionOf(f);
        const bool located = p.line != 0 && f.value("file", Json()).is_string();
        if (effect == "none") {
            if (located) mCase.fail(where + ": effect none on a finding with a line");
            return;
        }
        if (effect == "consequence") {
            consequence(f, doc, where);
            return;
        }
        if (!located) {
            mCase.fail(where + ": a finding without a line must have effect none");
            return;
        }
        end(f, p, where);
        const std::string file = mRoot + f.at("file").get<std::string>();
        if (effect == "file-stopped") {
            fileStopped(f, file, p, where);
            return;
        }
        const XmlIndex& x = index(file);
        const long found = x.elementAt(p);
        if (found < 0) {
            mCase.fail(where + ": no element stands there");
            return;
        }
        element(x.elements[static_cast<size_t>(found)], file, effect, where);
    }

    void end(const Json& f, const Position& p, const std::string& where) {
        if (!f.contains("end") || !f.at("end").is_object()) {
            mCase.fail(where + ": no \"end\" member");
            return;
        }
        const Position e = positionOf(f.at("end"));
        if (e < p) mCase.fail(where + ": \"end\" lies before the start");
    }

    void element(const IndexedElement& e, const std::string& file, const std::string& effect,
                 const std::string& where) {
        const auto within = [&](const Place& p) {
            return atStart(e, p, file) || inside(e, p, file);
        };
        const auto at = [&](const Place& p) { return atStart(e, p, file); };
        const auto in = [&](const Place& p) { return inside(e, p, file); };
        const std::string element = " ('" + e.name + "' at " + std::to_string(e.start.line) + ":" +
                                    std::to_string(e.start.column) + ")";
        if (effect == "read") {
            if (changes(within) == 0) mCase.fail(where + ": said read, changed nothing" + element);
        } else if (effect == "passed-over") {
            if (changes(within) != 0) {
                mCase.fail(where + ": said passed over, made " + std::to_string(changes(within)) +
                           " changes" + element);
            }
        } else if (effect == "passed-over-content-read") {
            if (changes(at) != 0)
                mCase.fail(where + ": said passed over, changed at its start tag" + element);
            if (changes(in) == 0)
                mCase.fail(where + ": said its content is read, nothing inside changed" + element);
        } else if (effect == "refused") {
            if (changes(at) != 0)
                mCase.fail(where + ": said refused, changed at its start tag" + element);
        } else {
            mCase.fail(where + ": unknown effect");
        }
    }

    // Nothing of the top-level file is read after the place that stopped it:
    // no change of it after the first event at or after that place, and none
    // further down the same file.
    void fileStopped(const Json& f, const std::string& file, const Position& p,
                     const std::string& where) {
        if (!f.value("topLevelFile", Json()).is_string()) {
            mCase.fail(where + ": file-stopped without a topLevelFile");
            return;
        }
        const std::string top = mRoot + f.at("topLevelFile").get<std::string>();
        size_t first = mRecord.events.size();
        for (const RecordedEvent& e : mRecord.events) {
            if (e.topLevelFile == top && e.place.file == file && p <= e.place.at) {
                first = std::min(first, e.sequence);
            }
        }
        for (const RecordedEvent& e : mRecord.events) {
            if (!e.change || e.topLevelFile != top) continue;
            const bool later = first < mRecord.events.size() && e.sequence > first;
            const bool below =
                anyPlace(e, [&](const Place& q) { return q.file == file && p < q.at; });
            if (later || below) {
                mCase.fail(where + ": said the file stopped, but a change at " + e.place.file +
                           ":" + std::to_string(e.place.at.line) + ":" +
                           std::to_string(e.place.at.column) + " came after");
                return;
            }
        }
    }

    void consequence(const Json& f, const Json& doc, const std::string& where) {
        if (!f.contains("cause") || !f.at("cause").is_object()) {
            mCase.fail(where + ": a consequence without a \"cause\"");
            return;
        }
        const Json& cause = f.at("cause");
        for (const Json& g : doc.at("findings")) {
            if (g.value("file", Json()) == cause.value("file", Json()) &&
                g.value("line", Json()) == cause.value("line", Json()) &&
                g.value("column", Json()) == cause.value("column", Json()) &&
                g.value("rule", Json()) == cause.value("rule", Json()) &&
                g.value("effect", Json()) == "file-stopped") {
                return;
            }
        }
        mCase.fail(where + ": its cause " + cause.dump() + " is no file-stopped finding");
    }

    const std::string& mRoot;
    const LoadRecord& mRecord;
    Case& mCase;
    std::map<std::string, XmlIndex> mIndexes;
};

Json checkJson(const std::string& root, Case* c) {
    const ToolRun run = runTool({"check", "--format", "json", "--root", root});
    if (run.status != 0 && run.status != 1) {
        c->fail("check --format json exited " + std::to_string(run.status) + " (signal " +
                std::to_string(run.signal) + "): " + run.err);
        return Json();
    }
    return Json::parse(run.out, nullptr, false);
}

void effectHalf(const Files& files, Case* c) {
    TempTree tree;
    writeTree(files, tree);
    const Json doc = checkJson(tree.root(), c);
    if (!doc.is_object() || !doc.contains("findings")) {
        c->fail("check --format json printed no document");
        return;
    }
    const LoadRecord record = recordLoad(tree.root());
    EffectCheck(tree.root(), record, c).run(doc);
}

// Applies every fix of doc's findings to the files under root, each file's
// from its last byte to its first; the number of fixes, or -1 on overlap.
long applyJsonFixes(const Json& doc, const std::string& root, Case* c) {
    std::map<std::string, std::vector<std::pair<size_t, std::pair<size_t, std::string>>>> byFile;
    long count = 0;
    for (const Json& f : doc.at("findings")) {
        for (const Json& fix : f.at("fixes")) {
            byFile[fix.at("file")].push_back(
                {fix.at("offset").get<size_t>(),
                 {fix.at("length").get<size_t>(), fix.at("replacement").get<std::string>()}});
            ++count;
        }
    }
    for (auto& file : byFile) {
        auto& fixes = file.second;
        std::sort(fixes.rbegin(), fixes.rend());
        fixes.erase(std::unique(fixes.begin(), fixes.end()), fixes.end());
        const std::string path = root + file.first;
        std::string bytes = readFile(path);
        size_t limit = bytes.size();
        for (const auto& fix : fixes) {
            if (fix.first + fix.second.first > limit) {
                c->fail("the JSON fixes of " + file.first + " overlap or overrun it");
                return -1;
            }
            limit = fix.first;
            bytes.replace(fix.first, fix.second.first, fix.second.second);
        }
        FILE* out = fopen(path.c_str(), "wb");
        if (out == nullptr) return -1;
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    return count;
}

bool sameFiles(const Files& files, const TempTree& a, const TempTree& b, const char* what,
               Case* c) {
    for (const auto& file : files) {
        if (readFile(a.path(file.first)) != readFile(b.path(file.first))) {
            c->fail(std::string(what) + ": " + file.first + " differs");
            return false;
        }
    }
    return true;
}

bool plainText(const Files& files) {
    for (const auto& file : files) {
        for (const char ch : file.second) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte >= 0x7F || (byte < 0x20 && ch != '\t' && ch != '\n' && ch != '\r'))
                return false;
        }
    }
    return true;
}

// "fixed N findings in R rounds" or "no certain fix": R.
long roundsPrinted(const std::string& out) {
    const size_t at = out.find("\nfixed ");
    const size_t start = out.compare(0, 6, "fixed ") == 0 ? 0
                         : at == std::string::npos        ? at
                                                          : at + 1;
    if (start == std::string::npos) return out.find("no certain fix") == std::string::npos ? -1 : 0;
    const size_t in = out.find(" in ", start);
    return in == std::string::npos ? -1 : std::atol(out.c_str() + in + 4);
}

void fixHalf(const Files& files, Case* c) {
    TempTree byFix;
    TempTree byJson;
    TempTree byDiff;
    writeTree(files, byFix);
    writeTree(files, byJson);
    writeTree(files, byDiff);
    const CatalogueSize before = recordLoad(byFix.root()).size;

    const ToolRun fix = runTool({"check", "--fix", "--root", byFix.root()});
    if (fix.status != 0 && fix.status != 1) {
        c->fail("check --fix exited " + std::to_string(fix.status) + ": " + fix.err);
        return;
    }
    const CatalogueSize after = recordLoad(byFix.root()).size;
    if (after.codecs < before.codecs || after.types < before.types ||
        after.values < before.values) {
        c->fail("--fix lowered the catalogue: codecs " + std::to_string(before.codecs) + " -> " +
                std::to_string(after.codecs) + ", types " + std::to_string(before.types) + " -> " +
                std::to_string(after.types) + ", values " + std::to_string(before.values) + " -> " +
                std::to_string(after.values));
    }
    for (const std::string& name : before.codecNames) {
        if (std::find(after.codecNames.begin(), after.codecNames.end(), name) ==
            after.codecNames.end()) {
            c->fail("--fix lost codec " + name);
        }
    }

    long rounds = 0;
    for (size_t round = 0; round <= kFixRounds; ++round) {
        const Json doc = checkJson(byJson.root(), c);
        if (!doc.is_object()) return;
        if (round == kFixRounds) break;
        const long applied = applyJsonFixes(doc, byJson.root(), c);
        if (applied < 0) return;
        if (applied == 0) break;
        ++rounds;
    }
    c->rounds = rounds;
    sameFiles(files, byFix, byJson, "the JSON fixes applied one round after another and --fix", c);
    if (roundsPrinted(fix.out) != rounds) {
        c->fail("--fix says " + std::to_string(roundsPrinted(fix.out)) + " rounds, the JSON took " +
                std::to_string(rounds));
    }

    const ToolRun diff = runTool({"check", "--diff", "--root", byDiff.root()});
    for (const auto& file : files) {
        if (readFile(byDiff.path(file.first)) != file.second)
            c->fail("--diff changed " + file.first);
    }
    if (diff.status != (rounds == 0 ? 0 : 1) || (diff.out.empty() != (rounds == 0))) {
        c->fail("--diff exited " + std::to_string(diff.status) + " for " + std::to_string(rounds) +
                " rounds of fixes");
        return;
    }
    if (rounds == 0 || !plainText(files)) return;
    const std::string patchFile = byDiff.root() + "/fix.diff";
    {
        FILE* out = fopen(patchFile.c_str(), "wb");
        if (out == nullptr) return;
        fwrite(diff.out.data(), 1, diff.out.size(), out);
        fclose(out);
    }
    const std::string command = "patch --quiet --batch -p1 -d '" + byDiff.root() + "' < '" +
                                patchFile + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        c->fail("patch does not apply the output of --diff");
        return;
    }
    sameFiles(files, byFix, byDiff, "--diff applied by patch and --fix", c);
}

Case runSeed(uint64_t seed, const std::string& half) {
    Case c;
    c.seed = seed;
    Files files = baseTree(seed);
    velmora::bench::Random random(seed * 0x9e3779b97f4a7c15ULL + 1);
    std::vector<size_t> xml;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].first.size() > 4 &&
            files[i].first.compare(files[i].first.size() - 4, 4, ".xml") == 0) {
            xml.push_back(i);
        }
    }
    auto& file = files[xml[random.below(xml.size())]];
    const Mutation m = mutate(file.second, &random);
    file.second = m.bytes;
    c.what = file.first + ": " + m.description;
    if (half == "effect") {
        effectHalf(files, &c);
    } else {
        fixHalf(files, &c);
    }
    return c;
}

int usage() {
    std::cerr
        << "usage: oracle --half effect|fix [--seed N] [--count N] [--seconds S] [--verbose]\n";
    return 2;
}

}  // namespace

int run(int argc, char** argv) {
    std::string half;
    uint64_t seed = 1;
    uint64_t count = 20;
    double seconds = 0;
    bool verbose = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--verbose") {
            verbose = true;
            --i;
        } else if (i + 1 == argc) {
            return usage();
        } else if (option == "--half") {
            half = argv[i + 1];
        } else if (option == "--seed") {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--count") {
            count = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else {
            return usage();
        }
    }
    if (half != "effect" && half != "fix") return usage();
    const auto started = std::chrono::steady_clock::now();
    size_t failed = 0;
    size_t fixed = 0;
    uint64_t ran = 0;
    for (; ran < count; ++ran) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (seconds > 0 && elapsed.count() >= seconds) break;
        const Case c = runSeed(seed + ran, half);
        fixed += c.rounds > 0 ? 1 : 0;
        if (verbose)
            std::cout << "seed " << c.seed << ": " << c.what << "; rounds " << c.rounds << "\n";
        if (c.failures.empty()) continue;
        ++failed;
        std::cout << "seed " << c.seed << " (" << c.what << "):\n";
        for (const std::string& why : c.failures) std::cout << "  " << why << "\n";
    }
    std::cout << "oracle " << half << ": seeds " << seed << " to " << seed + ran - 1 << ", "
              << ran - failed << " passed, " << failed << " failed\n";
    if (half == "fix") std::cout << "oracle fix: " << fixed << " of the trees had fixes\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace oracle

int main(int argc, char** argv) {
    try {
        return oracle::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "oracle: " << e.what() << "\n";
        return 2;
    }
}
