// SPDX-License-Identifier: Apache-2.0
// Dispatch follows JSON-RPC 2.0: a message with a "method" and an "id" is a
// request and gets exactly one response; one with a "method" and no "id" is
// a notification and gets none; one without a "method" is a response to a
// request of ours and is passed over. A body that is not JSON is answered
// with ParseError and one that is not a message with InvalidRequest, both
// with the id null, as the id cannot be told.

#include "lsp/Server.h"

#include <algorithm>
#include <limits>
#include <new>
#include <sstream>
#include <utility>

#include "check/Config.h"
#include "check/Escape.h"
#include "check/Source.h"
#include "lsp/Diagnostics.h"
#include "lsp/Encoding.h"
#include "lsp/Params.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {

namespace {

// Most messages read ahead before they are handled.
constexpr size_t kMaxQueued = 256;

// The id's JSON text keeps the number 1 and the string "1" apart, so cancelling one does not touch
// the other.
std::string idKey(const Json& id) {
    return id.dump();
}

// Null, booleans and fractional numbers are refused; dispatch answers such requests with a null
// id.
bool isValidId(const Json& id) {
    return id.is_number_integer() || id.is_string();
}

// A file's bytes on disk, read as the load reads (a FIFO or a device at an
// Include's path never blocks the server); "" when unreadable.
std::string readFile(const std::string& path) {
    std::string bytes;
    if (!readRegularFile(path, &bytes)) return "";
    return bytes;
}

// A path or file: URI given by the client as a directory.
std::string directoryFrom(const std::string& text) {
    // Relative paths give "". The trailing "/" is removed because isInside expects folders without
    // one and because removed folders are matched by exact comparison.
    const std::string path = text.compare(0, 5, "file:") == 0 ? pathOfUri(text) : text;
    return path.empty() || path[0] != '/' ? "" : withoutTrailingSlash(path);
}

// A missing name or a non-object gives a shared null, so lookups can be chained through absent
// levels without throwing. The result refers into object, which must outlive it.
const Json& member(const Json& object, const char* name) {
    static const Json kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

// The files a load read: the top-level files and every included one.
std::set<std::string> filesOf(const Catalogue& catalogue) {
    // A file included from several places is listed once. Top-level entries without a path have no
    // file to name and are left out.
    std::set<std::string> files;
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (!file.path.empty()) files.insert(file.path);
    }
    for (const Catalogue::Inclusion& inclusion : catalogue.inclusions) {
        files.insert(inclusion.path);
    }
    return files;
}

}  // namespace

// With failed set, respond() sends the code and message as an error and ignores the result.
Reply Reply::error(int code, std::string message) {
    Reply reply{Json()};
    reply.failed = true;
    reply.code = code;
    reply.message = std::move(message);
    return reply;
}

// The document notifications go into the same table as those of the features, so dispatch's state
// checks cover them: none runs before "initialize" or after "shutdown".
Server::Server(Writer writer, std::ostream& log) : mWriter(std::move(writer)), mLog(log) {
    onNotification("textDocument/didOpen", [](const Json& p, Server& s) { s.didOpen(p); });
    onNotification("textDocument/didChange", [](const Json& p, Server& s) { s.didChange(p); });
    onNotification("textDocument/didSave", [](const Json& p, Server& s) { s.didSave(p); });
    onNotification("textDocument/didClose", [](const Json& p, Server& s) { s.didClose(p); });
    onNotification("workspace/didChangeWatchedFiles",
                   [](const Json& p, Server& s) { s.didChangeWatchedFiles(p); });
    onNotification("workspace/didChangeWorkspaceFolders",
                   [](const Json& p, Server& s) { s.didChangeWorkspaceFolders(p); });
    onNotification("initialized", [](const Json&, Server& s) {
        // Set by initialize() when the client supports dynamic registration; other clients are not
        // asked.
        if (!s.mWatchRegistration) return;
        // Files changed on disk, by another program or a checkout, change the
        // load as much as an edit does.
        Json watchers = Json::array({Json{{"globPattern", "**/media_codecs*.xml"}}});
        // This is the server's own request. Its answer carries no method, so dispatch passes it
        // over, and nothing here waits for it.
        s.send(Json{{"jsonrpc", "2.0"},
                    {"id", "media-codecs-" + std::to_string(s.mNextRequestId++)},
                    {"method", "client/registerCapability"},
                    {"params",
                     {{"registrations",
                       Json::array({Json{{"id", "watched-files"},
                                         {"method", "workspace/didChangeWatchedFiles"},
                                         {"registerOptions", {{"watchers", watchers}}}}})}}}});
    });
}

// Registering a method again replaces its earlier handler.
void Server::onRequest(const std::string& method, RequestHandler handler) {
    mRequests[method] = std::move(handler);
}

void Server::onNotification(const std::string& method, NotificationHandler handler) {
    mNotifications[method] = std::move(handler);
}

// Takes effect only if called before "initialize", whose answer holds a copy of these.
void Server::setCapability(const std::string& name, Json value) {
    mCapabilities[name] = std::move(value);
}

// --- Reading and dispatch ---

Server::Incoming Server::parse(const std::string& body) {
    Incoming incoming;
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value. It is
    // recorded as an error and queued, which keeps its answer in order with the messages around
    // it.
    incoming.message = Json::parse(body, nullptr, false);
    if (incoming.message.is_discarded()) {
        incoming.errorCode = kParseError;
        incoming.error = "a message body that is not JSON";
    }
    return incoming;
}

// Returns false only at the end of the input. A dropped or oversized frame returns true, so that
// reading goes on.
bool Server::enqueue(const Frame& frame) {
    switch (frame.kind) {
        case Frame::Kind::kEnd:
            return false;
        case Frame::Kind::kFramingError:
            mLog << "media-codecs lsp: dropped input with " << frame.error << '\n';
            return true;
        case Frame::Kind::kTooLarge: {
            Incoming incoming;
            incoming.errorCode = kInvalidRequest;
            incoming.error = "a message of " + std::to_string(frame.length) +
                             " bytes, over the limit of " + std::to_string(frame.limit);
            // Queued and not answered here, so the error goes out after the answers to earlier
            // messages.
            mQueue.push_back(std::move(incoming));
            return true;
        }
        case Frame::Kind::kMessage:
            break;
    }
    Incoming incoming = parse(frame.body);
    const Json& message = incoming.message;
    // Cancellations are looked for while reading: by the time this one reached dispatch, the
    // requests queued before it would have been answered.
    if (member(message, "method") == "$/cancelRequest") {
        // A request still waiting here is answered as cancelled; one already
        // answered is past cancelling.
        const Json& id = member(member(message, "params"), "id");
        const std::string key = idKey(id);
        for (const Incoming& queued : mQueue) {
            // The method check leaves out the client's responses, which also carry an id and could
            // match by chance.
            if (member(queued.message, "method").is_string() &&
                idKey(member(queued.message, "id")) == key && isValidId(id)) {
                // Recorded only when the request is found waiting. A late cancellation kept in the
                // set would hit a later request that uses the same id.
                mCancelled.insert(key);
            }
        }
    }
    // A cancellation is queued as well and passes through dispatch like other notifications.
    mQueue.push_back(std::move(incoming));
    return true;
}

int Server::run(MessageReader& reader) {
    bool inputEnded = false;
    while (!mExited && !inputEnded) {
        // Reloading waits until no input is at hand, so a burst of edits costs one reload, and it
        // comes before next(), which may wait for more input.
        if (mQueue.empty() && !reader.ready()) reloadPending();
        inputEnded = !enqueue(reader.next());
        // Reading ahead is what lets a cancellation overtake its request. At the limit reading
        // stops until the queue has been handled.
        while (!inputEnded && mQueue.size() < kMaxQueued && reader.ready()) {
            inputEnded = !enqueue(reader.next());
        }
        // At the end of the input the messages already queued are still handled. After "exit" the
        // rest are left, and cleared below.
        while (!mQueue.empty() && !mExited) {
            const Incoming incoming = std::move(mQueue.front());
            mQueue.pop_front();
            dispatch(incoming);
        }
    }
    mQueue.clear();
    return exitStatus();
}

void Server::handleMessage(const std::string& body) {
    dispatch(parse(body));
}

void Server::dispatch(const Incoming& incoming) {
    // A message may change the texts the indexes were built from.
    mLines.clear();
    dispatchMessage(incoming);
    mLines.clear();
}

void Server::dispatchMessage(const Incoming& incoming) {
    if (incoming.errorCode != 0) {
        mLog << "media-codecs lsp: " << escapeText(incoming.error) << '\n';
        respondError(nullptr, incoming.errorCode, incoming.error);
        return;
    }
    const Json& message = incoming.message;
    if (!message.is_object()) {
        respondError(nullptr, kInvalidRequest, "a message must be a JSON object");
        return;
    }
    const Json& method = member(message, "method");
    const auto idIt = message.find("id");
    const bool hasId = idIt != message.end();
    if (!method.is_string()) {
        // A response from the client to one of our requests.
        if (hasId && (message.contains("result") || message.contains("error"))) return;
        respondError(hasId && isValidId(*idIt) ? *idIt : Json(), kInvalidRequest,
                     "a message without a method");
        return;
    }
    const Json id = hasId ? *idIt : Json();
    if (member(message, "jsonrpc") != "2.0") {
        if (hasId)
            respondError(isValidId(id) ? id : Json(), kInvalidRequest, "jsonrpc must be \"2.0\"");
        return;
    }
    if (hasId && !isValidId(id)) {
        respondError(nullptr, kInvalidRequest, "an id must be a number or a string");
        return;
    }
    const auto paramsIt = message.find("params");
    const Json params = paramsIt == message.end() ? Json() : *paramsIt;
    if (!params.is_null() && !params.is_object() && !params.is_array()) {
        if (hasId) respondError(id, kInvalidRequest, "params must be an object or an array");
        return;
    }
    const std::string& name = method.get_ref<const std::string&>();

    if (hasId) {
        dispatchRequest(id, name, params);
    } else {
        dispatchNotification(name, params);
    }
}

void Server::dispatchNotification(const std::string& name, const Json& params) {
    if (name == "exit") {
        mExited = true;
        return;
    }
    if (!mInitialized || mShutdown) return;
    const auto handler = mNotifications.find(name);
    // Unknown notifications, "$/" ones included, are dropped.
    if (handler == mNotifications.end()) return;
    try {
        handler->second(params, *this);
    } catch (const std::exception& e) {
        mLog << "media-codecs lsp: " << escapeText(name) << " dropped: " << escapeText(e.what())
             << '\n';
    }
}

void Server::dispatchRequest(const Json& id, const std::string& name, const Json& params) {
    const std::string key = idKey(id);
    if (mCancelled.erase(key) != 0) {
        respondError(id, kRequestCancelled, "cancelled");
        return;
    }
    if (name == "initialize") {
        if (mInitialized) {
            respondError(id, kInvalidRequest, "initialize was already received");
            return;
        }
        try {
            respond(id, Reply(initialize(params)));
        } catch (const InvalidParams& e) {
            respondError(id, kInvalidParams, e.what());
        } catch (const Json::exception& e) {
            respondError(id, kInvalidParams, e.what());
        }
        return;
    }
    if (!mInitialized) {
        respondError(id, kServerNotInitialized, "the server is not initialized");
        return;
    }
    if (mShutdown) {
        respondError(id, kInvalidRequest, "the server is shutting down");
        return;
    }
    if (name == "shutdown") {
        mShutdown = true;
        respond(id, Reply(nullptr));
        return;
    }
    const auto handler = mRequests.find(name);
    if (handler == mRequests.end()) {
        respondError(id, kMethodNotFound, "no method " + name);
        return;
    }
    try {
        respond(id, handler->second(params, *this));
    } catch (const InvalidParams& e) {
        respondError(id, kInvalidParams, e.what());
    } catch (const Json::exception& e) {
        respondError(id, kInvalidParams, e.what());
    } catch (const std::bad_alloc&) {
        respondError(id, kInternalError, "out of memory");
    } catch (const std::exception& e) {
        respondError(id, kInternalError, e.what());
    }
}

// Failed replies take the error form, since a JSON-RPC response holds either a result or an error.
void Server::respond(const Json& id, const Reply& reply) {
    if (reply.failed) {
        respondError(id, reply.code, reply.message);
        return;
    }
    send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", reply.result}});
}

void Server::respondError(const Json& id, int code, const std::string& message) {
    send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Responses, notifications and the server's own request all pass here to be written out and
// framed.
void Server::send(const Json& message) {
    // Text from the files can hold any byte: invalid UTF-8 is replaced
    // rather than refused, so that a message always goes out.
    mWriter(frameMessage(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void Server::notify(const std::string& method, Json params) {
    send(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// --- Lifecycle and workspace ---

Json Server::initialize(const Json& params) {
    std::vector<std::string> offered;
    const Json& encodings =
        member(member(member(params, "capabilities"), "general"), "positionEncodings");
    if (encodings.is_array()) {
        for (const Json& e : encodings) {
            if (e.is_string()) offered.push_back(e.get<std::string>());
        }
    }
    mEncoding = chooseEncoding(offered);
    const Json& completionCapabilities =
        member(member(member(params, "capabilities"), "textDocument"), "completion");
    mSnippets = member(member(completionCapabilities, "completionItem"), "snippetSupport") == true;
    mPull =
        member(member(member(params, "capabilities"), "textDocument"), "diagnostic").is_object();
    mPullRefresh =
        member(member(member(member(params, "capabilities"), "workspace"), "diagnostics"),
               "refreshSupport") == true;
    // An integer or null; a process id is positive.
    if (!member(params, "processId").is_null()) {
        const int32_t processId = integerField(params, "processId", "");
        if (processId > 0) mClientProcessId = processId;
    }
    mWatchRegistration =
        member(member(member(member(params, "capabilities"), "workspace"), "didChangeWatchedFiles"),
               "dynamicRegistration") == true;

    const Json& root = member(member(params, "initializationOptions"), "root");
    if (root.is_string()) mRoots.fixedRoot = directoryFrom(root.get<std::string>());
    const Json& folders = member(params, "workspaceFolders");
    if (folders.is_array()) {
        for (const Json& folder : folders) {
            const Json& uri = member(folder, "uri");
            if (!uri.is_string()) continue;
            const std::string dir = directoryFrom(uri.get<std::string>());
            if (!dir.empty()) mRoots.folders.push_back(dir);
        }
    } else if (member(params, "rootUri").is_string()) {
        const std::string dir = directoryFrom(member(params, "rootUri").get<std::string>());
        if (!dir.empty()) mRoots.folders.push_back(dir);
    } else if (member(params, "rootPath").is_string()) {
        const std::string dir = directoryFrom(member(params, "rootPath").get<std::string>());
        if (!dir.empty()) mRoots.folders.push_back(dir);
    }
    mInitialized = true;

    Json capabilities = mCapabilities;
    // Diagnostics are pulled only by a client that says it pulls them.
    if (!mPull) capabilities.erase("diagnosticProvider");
    capabilities["positionEncoding"] = encodingName(mEncoding);
    capabilities["textDocumentSync"] =
        Json{{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}};
    capabilities["workspace"] =
        Json{{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}};
    return Json{{"capabilities", std::move(capabilities)},
                {"serverInfo", {{"name", "media-codecs"}, {"version", MEDIA_CODECS_VERSION}}}};
}

void Server::didChangeWorkspaceFolders(const Json& params) {
    // Every folder is read before any changes, so that a malformed one
    // changes nothing.
    const Json& event = field(params, "event", "");
    std::vector<std::string> removed;
    for (const Json& folder : arrayField(event, "removed", "event")) {
        removed.push_back(directoryFrom(stringField(folder, "uri", "event.removed[]")));
    }
    std::vector<std::string> added;
    for (const Json& folder : arrayField(event, "added", "event")) {
        added.push_back(directoryFrom(stringField(folder, "uri", "event.added[]")));
    }
    for (const std::string& dir : removed) {
        mRoots.folders.erase(std::remove(mRoots.folders.begin(), mRoots.folders.end(), dir),
                             mRoots.folders.end());
    }
    for (const std::string& dir : added) {
        if (!dir.empty()) mRoots.folders.push_back(dir);
    }
    for (const auto& entry : mDocuments.all()) markPending(entry.second.path);
}

// --- Documents ---

void Server::didOpen(const Json& params) {
    const Json& item = field(params, "textDocument", "");
    Document document;
    document.uri = stringField(item, "uri", "textDocument");
    document.path = pathOfUri(document.uri);
    document.languageId = stringField(item, "languageId", "textDocument");
    document.version = integerField(item, "version", "textDocument");
    document.text = stringField(item, "text", "textDocument");
    if (document.path.empty()) {
        mLog << "media-codecs lsp: " << escapeText(document.uri)
             << " is not a local file: it is kept, not checked\n";
    }
    const std::string path = document.path;
    mDocuments.open(std::move(document));
    markPending(path);
}

void Server::didChange(const Json& params) {
    const Json& item = field(params, "textDocument", "");
    const std::string& uri = stringField(item, "uri", "textDocument");
    const int32_t version = integerField(item, "version", "textDocument");
    const Json& changes = arrayField(params, "contentChanges", "");
    Document* document = mDocuments.find(uri);
    if (document == nullptr) {
        mLog << "media-codecs lsp: a change to a document that is not open was dropped\n";
        return;
    }
    // Applied to a copy, and the text and version replaced only when every
    // field was valid, so that a malformed change changes nothing.
    std::string text = document->text;
    for (size_t i = 0; i < changes.size(); ++i) {
        applyChange(&text, changes[i], mEncoding, "contentChanges[" + std::to_string(i) + "]");
    }
    document->text = std::move(text);
    document->version = version;
    markPending(document->path);
}

void Server::didSave(const Json& params) {
    const Document* document =
        mDocuments.find(stringField(field(params, "textDocument", ""), "uri", "textDocument"));
    if (document != nullptr) markPending(document->path);
}

void Server::didClose(const Json& params) {
    const std::string uri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
    const Document* document = mDocuments.find(uri);
    if (document == nullptr) return;
    const std::string path = document->path;
    mDocuments.close(uri);
    // From now on the file's text comes from the disk.
    markPending(path);
}

void Server::didChangeWatchedFiles(const Json& params) {
    std::vector<std::string> paths;
    for (const Json& change : arrayField(params, "changes", "")) {
        paths.push_back(pathOfUri(stringField(change, "uri", "changes[]")));
        // Created, changed or deleted: each is read again the same way.
        const int32_t type = integerField(change, "type", "changes[]");
        if (type < 1 || type > 3) throw InvalidParams("changes[].type must be 1, 2 or 3");
    }
    for (const std::string& path : paths) markPending(path);
}

// Only sets a flag. The loading is done later, by run() when input pauses or by loadOfRoot() when
// a request needs it sooner.
void Server::markPending(const std::string& path) {
    if (path.empty()) return;
    const std::string root = rootOf(path);
    if (root.empty()) {
        mLog << "media-codecs lsp: " << escapeText(path) << " belongs to no device tree\n";
        return;
    }
    // A change while a reload is pending replaces it: the reload reads the
    // buffers as they are when it runs.
    mTrees[root].pending = true;
}

// --- Loads and diagnostics ---

std::string Server::textOf(const std::string& path) const {
    const Document* document = mDocuments.findPath(path);
    if (document != nullptr) return document->text;
    return textOfBytes(readFile(path));
}

velmora::FileOverlay Server::overlayOf(const std::string& root) const {
    velmora::FileOverlay overlay;
    for (const auto& entry : mDocuments.all()) {
        const Document& document = entry.second;
        if (!document.path.empty() && rootOf(document.path) == root) {
            // As the saved file would hold it, in the encoding it declares.
            overlay[document.path] = bytesOfText(document.text);
        }
    }
    return overlay;
}

const LineIndex& Server::linesOf(const std::string& path) const {
    std::unique_ptr<LineIndex>& lines = mLines[path];
    if (lines == nullptr) lines = std::make_unique<LineIndex>(textOf(path));
    return *lines;
}

Position Server::positionOfLocation(const std::string& path, uint32_t line, uint32_t column) const {
    const LineIndex& lines = linesOf(path);
    return lines.positionOf(lines.offsetOfLoadLocation(line, column), mEncoding);
}

std::string Server::uriOf(const std::string& path) const {
    // One path can be written as different URIs, for instance in its percent-encoding; an open
    // document keeps the client's own spelling, so the client recognises it.
    const Document* document = mDocuments.findPath(path);
    return document != nullptr ? document->uri : uriOfPath(path);
}

std::string Server::rootOfUri(const std::string& uri) const {
    const std::string path = pathOfUri(uri);
    return path.empty() ? std::string() : rootOf(path);
}

const LoadResult* Server::loadFor(const std::string& uri) {
    const std::string root = rootOfUri(uri);
    return root.empty() ? nullptr : loadOfRoot(root);
}

const LoadResult* Server::loadOfRoot(const std::string& root) {
    // The codec records are read from the parser the load kept: no second
    // load, no copy of them all.
    RootState& state = mTrees[root];
    if (state.pending) reload(root, state);
    return state.load.get();
}

void Server::reloadPending() {
    for (auto& entry : mTrees) {
        RootState& state = entry.second;
        if (state.pending) reload(entry.first, state);
    }
}

void Server::reload(const std::string& root, RootState& state) {
    state.pending = false;
    auto load = std::make_unique<LoadResult>();
    load->root = root;
    load->overlay = overlayOf(root);
    load->generation = state.load != nullptr ? state.load->generation + 1 : 1;
    size_t lastWrites = 0;
    if (state.load != nullptr) {
        lastWrites = state.load->catalogue.writes.size();
        // What only requests read of the last load goes before the new one
        // is built, so that two of them are never held at once; its findings
        // and diagnostics stay should this load run out of memory.
        // Should this load run out of memory, requests on the last one find
        // no codec records: the records over the parser give way to the
        // (empty) copied ones before the parser goes, so that the load has
        // records whatever fails.
        state.load->codecs = std::make_unique<const CodecRecords>(state.load->catalogue.codecs);
        state.load->parser.reset();
        state.load->sections.clear();
        std::vector<CatalogueWrite>().swap(state.load->catalogue.writes);
        state.load->catalogue.texts->forgetWrites();
        state.load->catalogue.writePlaces.clear();
    }
    try {
        // Diagnostics need what check loads; hover, references and inlay
        // hints read every write too, and the codec records, which the
        // parser kept here gives them when a request asks (LoadResult::codecs).
        LoadOptions options = checkLoadOptions(true);
        options.overlay = &load->overlay;
        options.codecs = false;
        options.keepParser = &load->parser;
        // An edit changes a few writes at most: room for the last load's and
        // some more.
        options.expectedWrites = lastWrites + lastWrites / 16;
        load->catalogue = loadCatalogue(root, options);
        load->codecs = load->parser != nullptr
                           ? std::make_unique<const CodecRecords>(*load->parser)
                           : std::make_unique<const CodecRecords>(load->catalogue.codecs);
        // The files as written, which check reads where it has a finding,
        // are kept from one load to the next while their bytes stay the same.
        if (state.sources == nullptr) state.sources = std::make_unique<SourceIndex>();
        state.sources->reuseFor(&load->overlay);
        // The tree's media-codecs.toml, as check reads it.
        std::string problem;
        const CheckOptions checkOptions = treeCheckOptions(root, &problem);
        if (!problem.empty()) mLog << "media-codecs lsp: " << problem << "; checking without it\n";
        load->report = checkCatalogue(load->catalogue, checkOptions, state.sources.get());
        state.sources->retain(filesOf(load->catalogue));
    } catch (const std::bad_alloc&) {
        mLog << "media-codecs lsp: out of memory loading " << escapeText(root)
             << ": the last load's findings stay\n";
        return;
    }
    state.load = std::move(load);
    publish(state);
}

void Server::publish(RootState& state) {
    if (mPull) {
        // The client asks for them; it is told when to ask again.
        if (mPullRefresh) {
            send(Json{{"jsonrpc", "2.0"},
                      {"id", "media-codecs-" + std::to_string(mNextRequestId++)},
                      {"method", "workspace/diagnostic/refresh"}});
        }
        return;
    }
    const LoadResult& load = *state.load;
    std::vector<std::string> openFiles;
    for (const auto& entry : mDocuments.all()) {
        if (!entry.second.path.empty() && rootOf(entry.second.path) == load.root) {
            openFiles.push_back(entry.second.path);
        }
    }
    std::map<std::string, std::string> byFile = diagnosticsTextByFile(
        load.report, [this](const std::string& path) { return textOf(path); },
        [this](const std::string& path) { return uriOf(path); }, mEncoding, openFiles);
    // Files that had diagnostics and have none now get an empty list, and so
    // does every open document, so that the editor knows it was checked.
    for (const auto& entry : state.published) byFile.emplace(entry.first, "[]");
    for (const std::string& path : openFiles) byFile.emplace(path, "[]");

    std::map<std::string, std::string> published;
    std::map<std::string, int64_t> versions;
    for (auto& entry : byFile) {
        const std::string& path = entry.first;
        std::string& text = entry.second;
        const Document* document = mDocuments.findPath(path);
        const auto was = state.published.find(path);
        bool changed = was == state.published.end() || was->second != text;
        if (document != nullptr) {
            const auto version = state.publishedVersions.find(document->uri);
            changed = changed || version == state.publishedVersions.end() ||
                      version->second != document->version;
            versions[document->uri] = document->version;
        }
        if (changed) {
            // The message as send() would write it (members in name order),
            // around the diagnostics' text, framed in one string.
            const std::string prefix =
                R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":)";
            std::string suffix = R"(,"uri":)";
            suffix += Json(uriOf(path)).dump(-1, ' ', false, Json::error_handler_t::replace);
            if (document != nullptr) suffix += R"(,"version":)" + std::to_string(document->version);
            suffix += "}}";
            const size_t length = prefix.size() + text.size() + suffix.size();
            std::string frame = "Content-Length: " + std::to_string(length) + "\r\n\r\n";
            frame.reserve(frame.size() + length);
            frame += prefix;
            frame += text;
            frame += suffix;
            mWriter(frame);
        }
        if (text != "[]") published[path] = std::move(text);
    }
    state.published = std::move(published);
    state.publishedVersions = std::move(versions);
}

}  // namespace mediacodecs::lsp
