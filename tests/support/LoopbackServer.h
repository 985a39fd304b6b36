#pragma once

#include "core/sync/Event.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    auto operator<=>(const ByteRange&) const = default;
};

struct Request {
    std::string method;
    std::string target; ///< As sent: a whole URL when the server is used as a proxy.
    std::string path;   ///< Decoded, without host and query.
    std::string query;  ///< As sent, without the question mark.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<ByteRange> range;

    /// The name's letter case does not matter.
    std::optional<std::string> header(std::string_view name) const;
};

/// Keeps answers waiting until it is released or the server ends.
class Hold {
public:
    /// False when no answer arrives within the tests' patience.
    [[nodiscard]] bool awaitArrival() const;
    void release() { released_.set(); }

private:
    friend class LoopbackServer;

    Event arrived_{Event::Reset::Manual};
    Event released_{Event::Reset::Manual};
};

struct Answer {
    int status = 200;
    std::string body; ///< Not sent in answer to HEAD.
    std::map<std::string, std::string> headers;

    /// Without a Content-Length, the end of the connection marks the end of the body.
    bool announceLength = true;

    /// The connection ends after so many bytes of the body.
    std::optional<std::size_t> cutAfter;

    /// The connection ends before any answer.
    bool drop = false;

    /// The connection is reset before any answer.
    bool reset = false;

    /// Waits before the headers, or after so many bytes of the body.
    std::shared_ptr<Hold> hold;
    std::optional<std::size_t> holdAfter;

    /// When set, the body goes a byte at a time, each after this has run.
    std::function<void()> beforeEachByte;

    /// After its body, an answer to anything but HEAD goes on for as long as the connection lasts.
    bool endless = false;
};

struct ServeOptions {
    bool ranges = true;
    bool announceLength = true;

    /// By default a new one each time that something is served. An empty one is not sent.
    std::optional<std::string> etag;

    std::map<std::string, std::string> headers;
};

/// Selects requests. What is left out selects all.
struct When {
    std::string method;
    std::string path;

    /// A GET for the whole file, or for a range that holds this byte.
    std::optional<std::uint64_t> offset;

    /// A rule is spent after so many requests. Listing requests ignores it.
    int times = std::numeric_limits<int>::max();
};

/// A real HTTP server on a free port of the loopback address, with a thread for each connection. What it does not know
/// is 404. It is also a proxy for plain HTTP, which answers for every host itself. Any thread may call it at any time.
///
///     server.serve("/a.zip", bytes);
///     server.fail({.method = "GET", .times = 2}, 503);
///     const auto hold = server.hold({.offset = 70'000});
///     download(server.url("/a.zip"));
class LoopbackServer {
public:
    /// These run on the connections' threads, several at once. What they use must outlive the server.
    using Handler = std::function<Answer(const Request&)>;
    using Tampering = std::function<void(const Request&, Answer&)>;

    LoopbackServer();

    /// Ends every connection, held or not.
    ~LoopbackServer();

    std::uint16_t port() const noexcept;

    /// "127.0.0.1:port", and that as a URL. A path begins with a slash.
    std::wstring address() const;
    std::wstring url(std::string_view path = {}) const;

    /// Each answers every method, and takes the place of what had the path before.
    void serve(const std::string& path, std::string bytes, ServeOptions options = {});
    void serveFile(const std::string& path, const std::wstring& file, ServeOptions options = {});
    void handle(const std::string& path, Handler handler);

    /// Answers all other paths with the files that are below the folder at the time of the request.
    void serveFolder(const std::wstring& folder, ServeOptions options = {});

    /// Rules change the answer that the path has given, in the order in which they were added.
    void tamper(When when, Tampering change);
    void fail(When when, int status, std::map<std::string, std::string> headers = {});
    void drop(When when);
    void reset(When when);
    void cut(When when, std::size_t bodyBytes);

    /// Changes the byte at `when.offset`, or else the first.
    void corrupt(When when);

    /// Before the headers, or after so many bytes of the body.
    std::shared_ptr<Hold> hold(When when, std::optional<std::size_t> bodyBytes = std::nullopt);

    /// The body goes a byte at a time, each after `beforeEachByte` has run on the connection's thread.
    void trickle(When when, std::function<void()> beforeEachByte);

    /// The body goes on without end after its bytes, and no length is announced.
    void neverEnd(When when);

    /// Also releases what they hold.
    void clearRules();

    /// Requests without these Basic credentials get 407.
    void requireProxyLogin(const std::string& user, const std::string& password);

    /// In the order of their arrival, answered yet or not.
    std::vector<Request> requests(const When& when = {}) const;
    void forgetRequests();

private:
    class Core;
    std::unique_ptr<Core> core_;
};

} // namespace test
