// SPDX-License-Identifier: Apache-2.0
// dump-catalogue: loads device trees and writes everything a caller can
// observe of each load as text, so that two builds of the library can be
// compared byte for byte (bench/equivalence compiles this one source against
// both and diffs the outputs).
//
//   dump-catalogue [--list FILE] [DIR...]
//
// Each DIR (and each line of FILE) is a device root. Per tree, in order: the
// load status, every log line the constructor wrote (priority, tag, text),
// every diagnostic, the global settings, every codec with its record and
// quirks, and then, for every name="..." text of a MediaCodec tag in the
// tree's files that is not a codec, the results of getCodecInfo and getQuirks (quirk lists can
// outlive the codec map of a failed main list). Queries log too; those lines
// are written where they arise. Paths below the root are written relative to
// it, and every byte outside printable ASCII is escaped, so that the dump is
// plain text whatever the trees hold.
//
// What the library offers decides what is dumped, and the comparison builds
// both sides with the same choice: QUILLSTREAM_DUMP_DIAGNOSTICS for a library
// that keeps its messages as diagnostics (getDiagnostics), and
// QUILLSTREAM_DUMP_OBSERVER for one with a load observer. With an observer,
// every tree is loaded twice, without and with one, and the second dump also
// holds every event the observer heard, between the log lines in the order
// they arose.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "VelmoraLog.h"

namespace {

using velmora::AString;
using velmora::CodecInfo;
using velmora::Diagnostic;
using velmora::MediaCodecsXmlParser;
using velmora::TypeInfo;

// Bytes outside printable ASCII (and the backslash) as \xNN.
std::string escape(const char* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string escape(const AString& s) {
    return escape(s.c_str(), s.size());
}

std::string escape(const char* s) {
    return s == nullptr ? std::string("(null)") : escape(s, strlen(s));
}

// Paths that lie below the root lose it, so that dumps of the same trees in
// different places compare equal.
class PathStripper {
  public:
    explicit PathStripper(std::string root) : mRoot(std::move(root)) {}
    std::string operator()(const AString& path) const {
        const std::string p(path.c_str(), path.size());
        if (!mRoot.empty() && p.compare(0, mRoot.size(), mRoot) == 0) {
            return "<root>" + escape(p.c_str() + mRoot.size(), p.size() - mRoot.size());
        }
        return escape(path);
    }
    // The same inside a log text: every occurrence of the root.
    std::string text(const char* message) const {
        std::string m(message);
        if (!mRoot.empty()) {
            for (size_t at = m.find(mRoot); at != std::string::npos; at = m.find(mRoot, at + 6)) {
                m.replace(at, mRoot.size(), "<root>");
            }
        }
        return escape(m.c_str(), m.size());
    }

  private:
    std::string mRoot;
};

// Every log line while it exists goes to out, as "log <priority> <tag>: <text>".
class LogToDump {
  public:
    LogToDump(std::string* out, const PathStripper* strip) {
        mPrevious = velmora::setLogSink([out, strip](int priority, const char* tag, const char* m) {
            *out += "log " + std::to_string(priority) + " " + escape(tag) + ": " + strip->text(m) +
                    "\n";
        });
    }
    ~LogToDump() { velmora::setLogSink(mPrevious); }
    LogToDump(const LogToDump&) = delete;
    LogToDump& operator=(const LogToDump&) = delete;

  private:
    velmora::LogSink mPrevious;
};

void listFiles(const std::string& dir, std::vector<std::string>* files) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            listFiles(path, files);
        } else if (S_ISREG(st.st_mode)) {
            files->push_back(path);
        }
    }
}

// Every name="..." text of a MediaCodec tag in the tree's files, as written
// (no entity decoding).
std::set<std::string> codecNamesInFiles(const std::string& root) {
    std::vector<std::string> files;
    listFiles(root, &files);
    std::set<std::string> names;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        for (size_t at = text.find("<MediaCodec "); at != std::string::npos;
             at = text.find("<MediaCodec ", at + 1)) {
            const size_t close = text.find('>', at);
            const size_t name = text.find(" name=\"", at);
            if (name == std::string::npos || name > close) continue;
            const size_t start = name + 7;
            const size_t end = text.find('"', start);
            if (end == std::string::npos) break;
            names.insert(text.substr(start, end - start));
        }
    }
    return names;
}

void dumpType(const TypeInfo& type, std::string* out) {
    *out += "  type " + escape(type.name) + "\n";
    for (const auto& e : type.limitDetails) {
        *out += "    limit " + escape(e.first) + "=" + escape(e.second) + "\n";
    }
    for (const auto& e : type.featureValues) {
        *out += "    value " + escape(e.first) + "=" + escape(e.second) + "\n";
    }
    for (const auto& e : type.featureFlags) {
        *out += "    flag " + escape(e.first) + "=" + (e.second ? "1" : "0") + "\n";
    }
}

void dumpRecord(const CodecInfo& info, std::string* out) {
    *out += std::string("  encoder ") + (info.isEncoder ? "1" : "0") + " extra " +
            std::to_string(info.extraWord) + " profiles " +
            std::to_string(info.profileLevels.size()) + " values " +
            std::to_string(info.extraValues.size()) + "\n";
    for (const TypeInfo& type : info.types) dumpType(type, out);
}

void dumpQuirks(const MediaCodecsXmlParser& parser, const char* name, std::string* out) {
    std::vector<AString> quirks{AString("(untouched)")};
    const velmora::status_t status = parser.getQuirks(name, &quirks);
    *out += "  quirks status " + std::to_string(status) + "\n";
    for (const AString& q : quirks) *out += "    quirk " + escape(q) + "\n";
}

#ifdef QUILLSTREAM_DUMP_OBSERVER
// Writes every event it hears into the dump, one line each, with every field.
class EventDump : public velmora::LoadObserver {
  public:
    EventDump(std::string* out, const PathStripper* strip) : mOut(*out), mStrip(*strip) {}

    void onTopLevelFileStart(const velmora::TopLevelFileEvent& e) override {
        line("top-start", {num(e.which), path(e.path), num(e.status)});
    }
    void onTopLevelFileEnd(const velmora::TopLevelFileEvent& e) override {
        line("top-end", {num(e.which), path(e.path), num(e.status)});
    }
    void onTopLevelFileNotFound(const velmora::SearchFailure& e) override {
        std::vector<std::string> fields{num(e.which), text(e.fileName)};
        for (size_t i = 0; i < e.candidateCount; ++i) fields.push_back(path(e.candidates[i]));
        line("not-found", fields);
    }
    void onMessage(const velmora::LoadMessage& e) override {
        line("message", {at(e.at), num(e.priority), text(e.text), num(e.status), num(e.osError),
                         at(e.includedAt)});
    }
    void onRefusal(const velmora::LoadRefusal& e) override {
        line("refusal", {at(e.at), text(e.element), num(e.status)});
    }
    void onElementPassedOver(const velmora::PassedOverElement& e) override {
        line("passed-over", {at(e.at), text(e.element), num(e.reason), num(e.section),
                             num(e.meaningfulIn), text(e.enclosing), at(e.enclosingAt)});
    }
    void onSectionEndedByOtherElement(const velmora::SectionEnd& e) override {
        line("section-end", {at(e.at), text(e.element), num(e.rootOfIncludedFile), at(e.openedAt),
                             num(e.ended), num(e.resumed)});
    }
    void onAttributeNote(const velmora::AttributeNote& e) override {
        line("attribute",
             {at(e.at), text(e.element), text(e.attribute), text(e.value), num(e.reason)});
    }
    void onSkippedEntity(const velmora::SkippedEntity& e) override {
        line("entity", {at(e.at), text(e.name), num(e.parameterEntity), text(e.systemId)});
    }
    void onIgnoredText(const velmora::IgnoredText& e) override {
        line("text",
             {at(e.at), text(e.element), e.text == nullptr ? "(null)" : escape(e.text, e.length)});
    }
    void onCatalogueChange(const velmora::CatalogueChange& e) override {
        line("change", {num(e.kind), at(e.at), text(e.codec), text(e.type), text(e.key),
                        text(e.value), text(e.oldValue)});
    }

  private:
    template <typename T>
    static std::string num(T value) {
        return std::to_string(static_cast<long long>(value));
    }
    static std::string text(const char* s) { return escape(s); }
    std::string path(const char* s) const {
        return s == nullptr ? std::string("(null)") : mStrip(AString(s));
    }
    std::string at(const velmora::LoadLocation& l) const {
        return path(l.file) + ":" + num(l.line) + ":" + num(l.column) + "@" + path(l.topLevelFile);
    }
    void line(const char* kind, const std::vector<std::string>& fields) {
        mOut += "event ";
        mOut += kind;
        for (const std::string& f : fields) mOut += " | " + f;
        mOut += "\n";
    }

    std::string& mOut;
    const PathStripper& mStrip;
};
#endif

// One load of the tree and every query, with or without an observer hearing
// the load.
void dumpLoad(const std::string& root, bool withObserver, std::string* out) {
    const PathStripper strip(root);
    const LogToDump log(out, &strip);

#ifdef QUILLSTREAM_DUMP_OBSERVER
    *out += withObserver ? "-- load with an observer\n" : "-- load\n";
    EventDump events(out, &strip);
    auto parser =
        std::make_unique<MediaCodecsXmlParser>(root.c_str(), withObserver ? &events : nullptr);
#else
    (void)withObserver;
    auto parser = std::make_unique<MediaCodecsXmlParser>(root.c_str());
#endif
    *out += "status " + std::to_string(parser->initCheck()) + "\n";

#ifdef QUILLSTREAM_DUMP_DIAGNOSTICS
    std::vector<Diagnostic> diagnostics;
    parser->getDiagnostics(&diagnostics);
    for (const Diagnostic& d : diagnostics) {
        *out += "diag " + std::to_string(d.priority) + " " + strip(d.file) + ":" +
                std::to_string(d.line) + ":" + std::to_string(d.column) + " top " +
                strip(d.topLevelFile) + " msg " + escape(d.message) + "\n";
    }
#endif

    std::map<AString, AString> settings{{AString("(untouched)"), AString()}};
    parser->getGlobalSettings(&settings);
    for (const auto& s : settings) {
        *out += "setting " + escape(s.first) + "=" + escape(s.second) + "\n";
    }

    std::vector<AString> names{AString("(untouched)")};
    parser->getCodecNames(&names);
    std::set<std::string> known;
    for (const AString& name : names) {
        known.insert(std::string(name.c_str(), name.size()));
        *out += "codec " + escape(name) + "\n";
        CodecInfo info;
        const velmora::status_t status = parser->getCodecInfo(name.c_str(), &info);
        *out += "  status " + std::to_string(status) + "\n";
        dumpRecord(info, out);
        dumpQuirks(*parser, name.c_str(), out);
    }
    for (const std::string& name : codecNamesInFiles(root)) {
        if (known.count(name) != 0) continue;
        *out += "probe " + escape(name.c_str(), name.size()) + "\n";
        CodecInfo info;
        info.extraWord = 7;
        const velmora::status_t status = parser->getCodecInfo(name.c_str(), &info);
        *out += "  status " + std::to_string(status) + "\n";
        dumpRecord(info, out);
        dumpQuirks(*parser, name.c_str(), out);
    }
    parser.reset();
    *out += "destroyed\n";
}

void dumpTree(const std::string& label, const std::string& root, std::string* out) {
    *out += "== tree " + label + "\n";
    dumpLoad(root, false, out);
#ifdef QUILLSTREAM_DUMP_OBSERVER
    dumpLoad(root, true, out);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            if (!list) {
                fprintf(stderr, "dump-catalogue: cannot read %s\n", argv[i]);
                return 2;
            }
            for (std::string line; std::getline(list, line);) {
                if (!line.empty()) roots.push_back(line);
            }
        } else if (strncmp(argv[i], "--", 2) == 0) {
            fprintf(stderr, "usage: dump-catalogue [--list FILE] [DIR...]\n");
            return 2;
        } else {
            roots.emplace_back(argv[i]);
        }
    }
    if (roots.empty()) {
        fprintf(stderr, "usage: dump-catalogue [--list FILE] [DIR...]\n");
        return 2;
    }
    std::string out;
    for (const std::string& root : roots) {
        // The label is the root's last component, which the comparison's
        // trees keep unique.
        const size_t slash = root.find_last_of('/');
        dumpTree(slash == std::string::npos ? root : root.substr(slash + 1), root, &out);
        fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
    return 0;
}
