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

#include "Effects.h"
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
    for (const std::string& why : checkEffects(tree.root(), record, doc)) c->fail(why);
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
