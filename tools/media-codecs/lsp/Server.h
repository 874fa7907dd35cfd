// SPDX-License-Identifier: Apache-2.0
// The language server: JSON-RPC 2.0 dispatch with the protocol's lifecycle,
// the open documents, the device trees they belong to and the last load of
// each, and the diagnostics published from it.
//
// A feature plugs in by registering a request handler for its method
// (onRequest) and the capability it announces (setCapability), before the
// server runs; see LanguageServer.cpp, where the features are registered.
// A handler receives the request's params and the server, and returns a
// Reply: a result, or an error code and message. It runs on the server's one
// thread, between messages; it may throw nlohmann::json::exception for
// params of the wrong shape (answered as invalid params), and anything it
// throws else is answered as an internal error. Inside a handler:
//
//   const Document* doc = server.document(uri);        // open buffer or null
//   const LoadResult* load = server.loadFor(uri);      // up to date, or null
//   size_t at = offsetOf(doc->text, position, server.positionEncoding());
//   Position p = server.positionOfLocation(path, line, column);
//
// loadFor reloads the tree first when a change is pending, so a handler
// always sees the buffers as they are now, and its result always holds every
// write (Catalogue::writes) and the codec records (LoadResult::codecs). A
// LoadResult stays valid until the next message is handled; copy what you
// keep. Changes read together (a burst of edits) lead to one reload: the
// server reloads when no message is waiting, or when a request needs it.
//
// Lifecycle: before "initialize" every request but it is answered with
// ServerNotInitialized (-32002) and every notification but "exit" is
// dropped; after "shutdown" every request is answered with InvalidRequest
// (-32600). "exit" ends the server with status 0 after "shutdown", 1
// without; the end of the input ends it likewise.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Source.h"
#include "lsp/Documents.h"
#include "lsp/Positions.h"
#include "lsp/Roots.h"
#include "lsp/Transport.h"
#include "lsp/TreeWalk.h"

namespace mediacodecs::lsp {

using Json = nlohmann::json;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// The largest message body read whole, in bytes; a larger one is refused
// without being kept.
constexpr size_t kMaxMessageSize = 64u << 20;

// What a request handler answers: a result (any JSON value, null included),
// or an error.
struct Reply {
    Reply(Json value) : result(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    static Reply error(int code, std::string message);

    Json result;
    bool failed = false;
    int code = 0;
    std::string message;
};

// The last load of one device tree, with the open buffers in place of their
// files.
struct LoadResult {
    // The tree's root directory, as handed to the library ("/" for the
    // device's own root).
    std::string root;
    // The load's catalogue and everything its observer reported.
    Catalogue catalogue;
    // check's classification of those findings; findings' file is the full
    // path of the file concerned.
    CheckReport report;
    // The texts the load read from the editor instead of the disk: full path
    // to text.
    velmora::FileOverlay overlay;
    // Counts the loads of this root, from 1.
    uint64_t generation = 0;
    // The loaded parser, which holds the codec records: the reload copies
    // none of them (Catalogue::codecs stays empty), and a request reads the
    // few it needs through codecs, so that the parser and a copy of every
    // record are never held at once.
    std::unique_ptr<const velmora::MediaCodecsXmlParser> parser;
    std::unique_ptr<const CodecRecords> codecs;
    // The sections of the files that requests asked about, walked once a
    // load (see TreeWalk.h).
    mutable SectionCache sections;
};

class Server {
  public:
    using RequestHandler = std::function<Reply(const Json& params, Server& server)>;
    using NotificationHandler = std::function<void(const Json& params, Server& server)>;
    // Receives each outgoing message, framed, ready to write.
    using Writer = std::function<void(const std::string& frame)>;

    // log receives the server's own messages, one a line.
    Server(Writer writer, std::ostream& log);

    // Registers the handler of a request method (replacing any earlier one).
    void onRequest(const std::string& method, RequestHandler handler);
    // Registers the handler of a notification method.
    void onNotification(const std::string& method, NotificationHandler handler);
    // A member of the capabilities that "initialize" answers with, such as
    // "hoverProvider": true.
    void setCapability(const std::string& name, Json value);

    // Reads and handles messages until "exit" or the end of the input, and
    // returns the exit status.
    int run(MessageReader& reader);

    // --- For handlers ---

    // The position encoding agreed at initialisation (utf-16 before).
    PositionEncoding positionEncoding() const { return mEncoding; }
    // The open document under uri, or null.
    const Document* document(const std::string& uri) const { return mDocuments.find(uri); }
    const DocumentStore& documents() const { return mDocuments; }
    // The root of the tree that the file at path belongs to, "" for none.
    std::string rootOf(const std::string& path) const { return rootOfFile(path, mRoots); }
    // The roots of every tree the server has loaded or will load.
    std::vector<std::string> roots() const {
        std::vector<std::string> out;
        for (const auto& entry : mTrees) out.push_back(entry.first);
        return out;
    }
    // The last load of the tree of the file under uri (a document or any
    // file: URI), reloading it first when a change is pending; null when the
    // URI names no local file or the file belongs to no tree.
    const LoadResult* loadFor(const std::string& uri);
    // The same by root directory.
    const LoadResult* loadOfRoot(const std::string& root);
    // The text of a file as the editor sees it: the open buffer, else the
    // file's bytes on disk as text (see textOfFile); "" when unreadable.
    std::string textOf(const std::string& path) const;
    // The open buffers of the files of root's tree: full path to text.
    velmora::FileOverlay overlayOf(const std::string& root) const;
    // The protocol position of a load location in the file at path.
    Position positionOfLocation(const std::string& path, uint32_t line, uint32_t column) const;
    // The lines of the file at path, text as textOf gives it, indexed once
    // while one message is handled, so that a reply placing many locations
    // in one file converts them in linear time.
    const LineIndex& linesOf(const std::string& path) const;
    // The URI under which the file at path is known to the client.
    std::string uriOf(const std::string& path) const;
    // Sends a notification to the client.
    void notify(const std::string& method, Json params);
    std::ostream& log() { return mLog; }
    // The client's process id as initialize gave it, or 0 when it gave
    // none: the server ends when that process is gone.
    long clientProcessId() const { return mClientProcessId; }
    // Whether the client pulls its diagnostics (textDocument/diagnostic):
    // it is then sent no publication.
    bool pullsDiagnostics() const { return mPull; }
    // Whether the client takes completion items in snippet form.
    bool snippetSupport() const { return mSnippets; }

    // Handles one message body (used by run; tests and the fuzz target call
    // it directly). Requests are answered at once.
    void handleMessage(const std::string& body);
    // Reloads every tree with a pending change and publishes its
    // diagnostics.
    void reloadPending();
    bool exited() const { return mExited; }
    int exitStatus() const { return mShutdown ? 0 : 1; }

  private:
    // A message read: the parsed body, or why it could not be handled. (Its
    // implicit move is noexcept; the check cannot see through the JSON
    // value's invariant assertion, which does not throw.)
    struct Incoming {  // NOLINT(bugprone-exception-escape)
        Json message;
        // Non-zero when the body cannot be dispatched: the code answered
        // (with id null), and the text logged.
        int errorCode = 0;
        std::string error;
    };
    struct RootState {
        std::unique_ptr<LoadResult> load;
        bool pending = true;
        // Per file: the diagnostics last published, as JSON text.
        std::map<std::string, std::string> published;
        // Per open document's URI: the version last published.
        std::map<std::string, int64_t> publishedVersions;
        // The tree's files as written, kept between reloads for check.
        std::unique_ptr<SourceIndex> sources;
    };

    // Turns a frame into a queued message; false at the end of the input.
    bool enqueue(const Frame& frame);
    static Incoming parse(const std::string& body);
    // Checks the envelope of a message, then hands it to one of these two.
    void dispatch(const Incoming& incoming);
    void dispatchMessage(const Incoming& incoming);
    void dispatchNotification(const std::string& name, const Json& params);
    void dispatchRequest(const Json& id, const std::string& name, const Json& params);
    void respond(const Json& id, const Reply& reply);
    void respondError(const Json& id, int code, const std::string& message);
    void send(const Json& message);

    Json initialize(const Json& params);
    void didOpen(const Json& params);
    void didChange(const Json& params);
    void didSave(const Json& params);
    void didClose(const Json& params);
    void didChangeWatchedFiles(const Json& params);
    void didChangeWorkspaceFolders(const Json& params);
    void markPending(const std::string& path);
    void reload(const std::string& root, RootState& state);
    // The root of the tree of the file under uri, "" for none.
    std::string rootOfUri(const std::string& uri) const;
    void publish(RootState& state);

    Writer mWriter;
    std::ostream& mLog;
    std::map<std::string, RequestHandler> mRequests;
    std::map<std::string, NotificationHandler> mNotifications;
    Json mCapabilities = Json::object();

    bool mInitialized = false;
    bool mShutdown = false;
    bool mExited = false;
    bool mWatchRegistration = false;
    PositionEncoding mEncoding = PositionEncoding::kUtf16;
    long mClientProcessId = 0;
    bool mSnippets = false;
    bool mPull = false;
    bool mPullRefresh = false;
    RootSettings mRoots;
    DocumentStore mDocuments;
    std::map<std::string, RootState> mTrees;
    // Messages read but not yet handled, and the ids of the requests among
    // them that the client cancelled.
    std::deque<Incoming> mQueue;
    std::set<std::string> mCancelled;
    int64_t mNextRequestId = 1;
    // linesOf's indexes, forgotten before and after each message.
    mutable std::map<std::string, std::unique_ptr<LineIndex>> mLines;
};

}  // namespace mediacodecs::lsp
