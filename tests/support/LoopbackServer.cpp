/*
 * Serves HTTP answers that a test can script, on a free loopback port, with one thread that
 * accepts and one for each connection. A connection reads a request, picks the handler for its
 * path or the fallback, lets the matching rules change the answer, and sends it as the answer's
 * fields direct. The public methods fill handlers and rules that the connection threads read, so
 * both sides take the core's lock, but handlers and changes run outside it. One stop event is
 * watched by socket waits and holds, so that the threads can finish when the server goes.
 */
#include "support/LoopbackServer.h"

#include "core/FileIO.h"
#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "support/Waiting.h"

#include <algorithm>
#include <stdexcept>

#include <httplib.h>

// cpp-httplib parses the requests. Its own server is not used: it spins while idle, and cannot be made to misbehave.

namespace test {
namespace {

using UniqueSocket = UniqueResource<SOCKET, closesocket>;

/// A socket whose waits end when the server does.
class Socket final : public httplib::Stream {
public:
    Socket(SOCKET socket, const Event& stop) : socket_(socket), stop_(stop)
    {
        // This also makes the socket non-blocking: calls that cannot proceed fail with
        // WSAEWOULDBLOCK, which whenReady turns into a wait that the stop event can end.
        WSAEventSelect(socket, ready_.handle(), FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE);
    }

    /// INVALID_SOCKET when the server ends.
    SOCKET accept()
    {
        // INVALID_SOCKET becomes -1 as a signed number, which whenReady treats as a failure, and
        // the outer cast turns it back.
        return static_cast<SOCKET>(
            whenReady([&] { return static_cast<ssize_t>(::accept(socket(), nullptr, nullptr)); }));
    }

    bool send(std::string_view bytes)
    {
        // One write takes at most 256 KiB and may take less, so 300 KiB need at least two rounds.
        while (!bytes.empty()) {
            const ssize_t sent = write(bytes.data(), bytes.size());
            if (sent <= 0)
                return false;
            bytes.remove_prefix(sent);
        }
        return true;
    }

    ssize_t read(char* buffer, size_t size) override
    {
        // The socket is asked only when the buffer is used up. Bytes left over from one recv serve
        // the next small reads, even those of a following request on the same connection. A count
        // of 0 means that the peer has closed, a negative one an error or the server's end.
        if (unread_.empty()) {
            const ssize_t count = whenReady([&] { return recv(socket(), received_, sizeof received_, 0); });
            if (count <= 0)
                return count;
            unread_ = {received_, static_cast<std::size_t>(count)};
        }
        const std::size_t count = unread_.copy(buffer, size);
        unread_.remove_prefix(count);
        return count;
    }

    ssize_t write(const char* bytes, size_t size) override
    {
        return whenReady([&] { return ::send(socket(), bytes, std::min<size_t>(size, kLargestWrite), 0); });
    }

    // Reading and writing do their own waiting, so these two can answer yes at once.
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    void get_remote_ip_and_port(std::string&, int&) const override {}
    void get_local_ip_and_port(std::string&, int&) const override {}
    socket_t socket() const override { return socket_.get(); }

private:
    static constexpr size_t kLargestWrite = 256 * 1024;

    /// Wine now and then loses the signal that a socket is ready.
    static constexpr DWORD kLongestWaitMilliseconds = 50;

    template <typename Call>
    ssize_t whenReady(Call call)
    {
        // The call is tried first and again after each wait, whether a signal or the time limit
        // ended it, so a lost signal costs one short delay and no hang.
        for (;;) {
            const ssize_t result = call();
            if (result >= 0 || WSAGetLastError() != WSAEWOULDBLOCK)
                return result;
            const HANDLE events[] = {stop_.handle(), ready_.handle()};
            // The stop event stands first because the lowest index is reported when both are set.
            if (WaitForMultipleObjects(2, events, FALSE, kLongestWaitMilliseconds) == WAIT_OBJECT_0)
                return -1;
            // Resets the manual-reset event; otherwise it would stay set and the loop would spin.
            WSANETWORKEVENTS seen;
            WSAEnumNetworkEvents(socket(), ready_.handle(), &seen);
        }
    }

    Event ready_{Event::Reset::Manual};
    UniqueSocket socket_;
    // Only a reference, so the event must outlive the socket.
    const Event& stop_;
    char received_[4096];
    std::string_view unread_;
};

void splitTarget(Request& request)
{
    std::string_view rest = request.target;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (rest.starts_with(scheme))
            rest.remove_prefix(std::min(rest.find('/', scheme.size()), rest.size()));
    }
    const std::size_t mark = rest.find('?');
    request.path = httplib::detail::decode_url(std::string(rest.substr(0, mark)), false);
    if (mark != std::string_view::npos)
        request.query = rest.substr(mark + 1);
}

// Reads the request line, the headers and the body in the order they arrive. An empty result means
// that the connection ended or the request could not be read, and converse then closes it.
std::optional<Request> readRequest(Socket& socket)
{
    char buffer[2048];
    httplib::detail::stream_line_reader lines(socket, buffer, sizeof buffer);
    if (!lines.getline())
        return std::nullopt;
    Request request;
    std::istringstream(lines.ptr()) >> request.method >> request.target;
    splitTarget(request);

    httplib::Request parsed;
    if (!httplib::detail::read_headers(socket, parsed.headers))
        return std::nullopt;
    request.headers.assign(parsed.headers.begin(), parsed.headers.end());

    // An open end is -1, which reads as the largest offset.
    if (httplib::detail::parse_range_header(parsed.get_header_value("Range"), parsed.ranges))
        request.range = ByteRange(parsed.ranges.at(0).first, parsed.ranges.at(0).second);

    const auto append = [&](const char* bytes, size_t size, std::uint64_t, std::uint64_t) {
        request.body.append(bytes, size);
        return true;
    };
    // Without a Content-Length the value is 0, and no body is read.
    if (!httplib::detail::read_content_with_length(socket, parsed.get_header_value<std::uint64_t>("Content-Length"),
                                                   nullptr, append))
        return std::nullopt;
    return request;
}

// The length is that of the whole body, even if less will be sent. emplace keeps a Content-Length
// that the handler has set, which a HEAD answer needs because its body is empty. Without an
// announced length only closing the connection marks the end of the body.
std::string headOf(Answer answer, std::size_t length)
{
    if (answer.announceLength) {
        answer.headers.emplace("Content-Length", std::to_string(length));
    } else {
        answer.headers.erase("Content-Length");
        answer.headers.emplace("Connection", "close");
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + ' ' + httplib::detail::status_message(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    return head + "\r\n";
}

bool selects(const When& when, const Request& request)
{
    // Offset 500 is held by a GET for bytes 0-999 or by one without a range, but not by a GET for
    // 1000-1999.
    const auto holds = [&](std::uint64_t offset) {
        return request.method == "GET" &&
               (!request.range || (request.range->first <= offset && offset <= request.range->last));
    };
    return (when.method.empty() || when.method == request.method) && (when.path.empty() || when.path == request.path) &&
           (!when.offset || holds(*when.offset));
}

using ReadSlice = std::function<std::string(std::uint64_t offset, std::size_t size)>;

ReadSlice sliceReader(const std::wstring& file)
{
    // The file is opened anew for each slice, so no handle stays open between requests. A file
    // that has become too short for the slice makes this throw.
    return [file](std::uint64_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        const UniqueFile source = openForReading(file);
        if (!seekTo(source, offset) || !readExactly(source, bytes.data(), size))
            throw std::runtime_error("cannot read the served file");
        return bytes;
    };
}

LoopbackServer::Handler contentHandler(std::uint64_t size, ReadSlice read, ServeOptions options)
{
    static std::atomic<int> versions = 0;
    // Without a given tag each handler gets a new one, "v1", then "v2"; an empty tag leaves the
    // header out. The counter is atomic because serveFolder's fallback builds handlers on
    // connection threads.
    if (const std::string etag = options.etag.value_or("\"v" + std::to_string(++versions) + '"'); !etag.empty())
        options.headers["ETag"] = etag;
    if (options.ranges)
        options.headers["Accept-Ranges"] = "bytes";

    return [=](const Request& request) {
        Answer answer{.headers = options.headers, .announceLength = options.announceLength};
        if (request.method == "HEAD") {
            // The body stays empty here, so headOf would otherwise announce 0.
            answer.headers["Content-Length"] = std::to_string(size);
        } else if (!request.range || !options.ranges) {
            answer.body = read(0, size);
        } else if (const std::uint64_t first = request.range->first; first >= size) {
            answer.status = 416;
        } else {
            // With a size of 1000, a request for 900 to the open end gives last = 999, "bytes
            // 900-999/1000" and 100 bytes. The check above has made sure that size is at least 1.
            const std::uint64_t last = std::min(request.range->last, size - 1);
            answer.status = 206;
            answer.headers["Content-Range"] =
                "bytes " + std::to_string(first) + '-' + std::to_string(last) + '/' + std::to_string(size);
            answer.body = read(first, last - first + 1);
        }
        return answer;
    };
}

} // namespace

std::optional<std::string> Request::header(std::string_view name) const
{
    for (const auto& [candidate, value] : headers) {
        if (equalsNoCase(fromUTF8String(candidate), fromUTF8String(name)))
            return value;
    }
    return std::nullopt;
}

bool Hold::awaitArrival() const
{
    return arrived_.waitFor(kPatience);
}

class LoopbackServer::Core {
public:
    struct Rule {
        When when;
        Tampering change;
    };

    Core()
    {
        // The port is left at 0, so the system picks a free one, and getsockname reads it back.
        sockaddr_in address{.sin_family = AF_INET};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        auto* const generic = reinterpret_cast<sockaddr*>(&address);
        if (bind(listener_.socket(), generic, size) != 0 || listen(listener_.socket(), SOMAXCONN) != 0 ||
            getsockname(listener_.socket(), generic, &size) != 0)
            throw std::runtime_error("cannot listen on the loopback address");
        port = ntohs(address.sin_port);
        acceptor_ = startThread([this] { acceptConnections(); });
    }

    ~Core() { stop_.set(); }

    std::uint16_t port = 0;

    // Guards the handlers, fallback, rules, holds, login and requests below, which test and
    // connection threads share. The port needs no lock: it is set before the accepting thread
    // starts and not changed later.
    NamedLock lock{L"LoopbackServer"};
    std::map<std::string, Handler> handlers;
    Handler fallback = [](const Request&) { return Answer{.status = 404}; };
    std::vector<Rule> rules;
    std::vector<std::shared_ptr<Hold>> holds;
    std::optional<std::string> proxyLogin;
    std::vector<Request> requests;

private:
    /// A child process that inherited the socket would keep the port open.
    static SOCKET newSocket()
    {
        return WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    }

    void acceptConnections()
    {
        std::vector<Thread> connections;
        while (!stop_.isSet()) {
            const SOCKET client = listener_.accept();
            // Waits for no time at all, only to drop the connections that have finished, so that
            // the list does not grow with every client.
            std::erase_if(connections, [](const Thread& thread) { return thread.waitFor({}); });
            if (client != INVALID_SOCKET)
                connections.push_back(startThread([this, client] { converse(client); }));
        }
    }

    void converse(SOCKET client)
    {
        const BOOL noDelay = TRUE;
        // Small writes leave at once instead of being gathered, which matters when a body is sent
        // byte by byte.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        Socket socket(client, stop_);
        while (const auto request = readRequest(socket)) {
            if (!send(socket, *request, answerTo(*request)) || stop_.isSet())
                break;
        }
    }

    Answer answerTo(const Request& request)
    {
        Handler handler;
        std::vector<Tampering> changes;
        {
            const NamedLockGuard guard(lock);
            // Recorded before the login check, so requests() also shows those refused with 407.
            // Such requests use up no rule.
            requests.push_back(request);
            if (proxyLogin && request.header("Proxy-Authorization") != proxyLogin)
                return {.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"loopback\""}}};
            const auto found = handlers.find(request.path);
            handler = found != handlers.end() ? found->second : fallback;
            // All matching rules apply, in the order they were added, and each counts down on its
            // own: with times = 2 a rule changes the first two requests it selects.
            for (Rule& rule : rules) {
                if (rule.when.times > 0 && selects(rule.when, request)) {
                    --rule.when.times;
                    changes.push_back(rule.change);
                }
            }
        }
        // Runs on copies and without the lock, so a slow handler does not hold up other
        // connections or the test.
        Answer answer = handler(request);
        for (const Tampering& change : changes)
            change(request, answer);
        return answer;
    }

    /// False when the connection must end.
    bool send(Socket& socket, const Request& request, Answer answer) const
    {
        // The whole size is kept for the head. With a body of 1000 bytes, cutAfter 300 and
        // holdAfter 100, the head announces 1000, 100 bytes go out with it, 200 follow after the
        // hold, and the connection then ends.
        const std::string whole = std::exchange(answer.body, {});
        const std::string_view body = std::string_view(whole).substr(
            0, request.method == "HEAD" ? 0 : answer.cutAfter.value_or(std::string_view::npos));
        const std::size_t early = std::min(answer.holdAfter.value_or(0), body.size());

        if (answer.reset) {
            // Closed without lingering, a connection ends with a reset rather than in order.
            const linger abort{.l_onoff = 1, .l_linger = 0};
            setsockopt(socket.socket(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
        }
        // Without holdAfter the hold comes before anything is sent, also before a drop or reset. A
        // holdAfter of 0 is different: the head goes out first.
        if ((!answer.holdAfter && !pass(answer.hold)) || answer.drop || answer.reset)
            return false;
        // The order of the conditions is the order of sending: head with the early bytes, then the
        // hold, then the rest. The first failure skips what follows.
        if (!socket.send(headOf(answer, whole.size()).append(body.substr(0, early))) ||
            (answer.holdAfter && !pass(answer.hold)) || !sendBody(socket, body.substr(early), answer))
            return false;
        if (answer.endless && request.method != "HEAD") {
            sendUntilTheEnd(socket);
            return false;
        }
        // The connection can serve another request only if the client can tell where this answer
        // ended. After a cut it would still wait for the missing bytes, so the connection is
        // closed.
        return answer.announceLength && (request.method == "HEAD" || body.size() == whole.size());
    }

    void sendUntilTheEnd(Socket& socket) const
    {
        const std::string more(64 * 1024, 'x');
        while (!stop_.isSet() && socket.send(more)) {
        }
    }

    bool sendBody(Socket& socket, std::string_view body, const Answer& answer) const
    {
        if (!answer.beforeEachByte)
            return socket.send(body);
        for (std::size_t place = 0; place < body.size(); ++place) {
            // Checked for each byte, because the callback may take its time while the server is
            // ending.
            if (stop_.isSet())
                return false;
            answer.beforeEachByte();
            if (!socket.send(body.substr(place, 1)))
                return false;
        }
        return true;
    }

    bool pass(const std::shared_ptr<Hold>& hold) const
    {
        if (!hold)
            return true;
        // Tells awaitArrival that a request has come this far, before this thread waits for its
        // release.
        hold->arrived_.set();
        return hold->released_.waitUnless(stop_);
    }

    Event stop_{Event::Reset::Manual};
    Socket listener_{newSocket(), stop_};
    // Declared last so that it is destroyed first: its thread uses the listener, the stop event
    // and the shared lists.
    Thread acceptor_;
};

LoopbackServer::LoopbackServer() : core_(std::make_unique<Core>()) {}

LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const noexcept
{
    return core_->port;
}

std::wstring LoopbackServer::address() const
{
    return L"127.0.0.1:" + std::to_wstring(port());
}

std::wstring LoopbackServer::url(std::string_view path) const
{
    return L"http://" + address() + fromUTF8String(path);
}

void LoopbackServer::serve(const std::string& path, std::string bytes, ServeOptions options)
{
    // Shared, because the handler is copied for each request and would otherwise copy all the
    // bytes too.
    const auto content = std::make_shared<const std::string>(std::move(bytes));
    const auto read = [content](std::uint64_t offset, std::size_t size) { return content->substr(offset, size); };
    handle(path, contentHandler(content->size(), read, std::move(options)));
}

void LoopbackServer::serveFile(const std::string& path, const std::wstring& file, ServeOptions options)
{
    // The size is taken once, here, while the bytes are read at each request, so the file must
    // exist now and must not shrink later.
    handle(path, contentHandler(fileSize(openForReading(file)).value(), sliceReader(file), std::move(options)));
}

void LoopbackServer::serveFolder(const std::wstring& folder, ServeOptions options)
{
    const NamedLockGuard guard(core_->lock);
    core_->fallback = [=](const Request& request) -> Answer {
        const std::wstring file = folder + fromUTF8String(request.path);
        BY_HANDLE_FILE_INFORMATION facts{};
        if (!GetFileInformationByHandle(openForReading(file).get(), &facts))
            return {.status = 404};
        ServeOptions own = options;
        // The handler below is built anew for each request, so the counter in contentHandler would
        // give a new tag every time. The write time keeps the tag the same until the file changes.
        own.etag = options.etag.value_or('"' + std::to_string(facts.ftLastWriteTime.dwLowDateTime) + '"');
        const std::uint64_t size = std::uint64_t{facts.nFileSizeHigh} << 32 | facts.nFileSizeLow;
        return contentHandler(size, sliceReader(file), own)(request);
    };
}

void LoopbackServer::handle(const std::string& path, Handler handler)
{
    const NamedLockGuard guard(core_->lock);
    core_->handlers[path] = std::move(handler);
}

void LoopbackServer::tamper(When when, Tampering change)
{
    const NamedLockGuard guard(core_->lock);
    core_->rules.push_back({std::move(when), std::move(change)});
}

void LoopbackServer::fail(When when, int status, std::map<std::string, std::string> headers)
{
    // Replaces the whole answer, so what earlier rules set on it is lost, while later rules still
    // apply.
    tamper(std::move(when), [=](const Request&, Answer& answer) { answer = {.status = status, .headers = headers}; });
}

void LoopbackServer::drop(When when)
{
    tamper(std::move(when), [](const Request&, Answer& answer) { answer.drop = true; });
}

void LoopbackServer::reset(When when)
{
    tamper(std::move(when), [](const Request&, Answer& answer) { answer.reset = true; });
}

void LoopbackServer::cut(When when, std::size_t bodyBytes)
{
    tamper(std::move(when), [=](const Request&, Answer& answer) { answer.cutAfter = bodyBytes; });
}

void LoopbackServer::corrupt(When when)
{
    // The rule is copied, not moved, because the same call also reads its offset.
    tamper(when, [offset = when.offset](const Request& request, Answer& answer) {
        // The place counts from the start of the body: offset 1500 in a 206 answer from 1000 is
        // byte 500. Without an offset it is the first byte. An offset before the range wraps to a
        // huge number and fails the check, as does an empty body.
        const std::uint64_t first = answer.status == 206 && request.range ? request.range->first : 0;
        if (const std::uint64_t place = offset.value_or(first) - first; place < answer.body.size())
            answer.body[place] = static_cast<char>(~answer.body[place]);
    });
}

std::shared_ptr<Hold> LoopbackServer::hold(When when, std::optional<std::size_t> bodyBytes)
{
    auto hold = std::make_shared<Hold>();
    // tamper takes the same lock again on this thread, so this relies on a lock that its owner may
    // enter twice.
    const NamedLockGuard guard(core_->lock);
    core_->holds.push_back(hold);
    tamper(std::move(when), [=](const Request&, Answer& answer) {
        answer.hold = hold;
        answer.holdAfter = bodyBytes;
    });
    return hold;
}

void LoopbackServer::trickle(When when, std::function<void()> beforeEachByte)
{
    tamper(std::move(when), [=](const Request&, Answer& answer) { answer.beforeEachByte = beforeEachByte; });
}

void LoopbackServer::neverEnd(When when)
{
    tamper(std::move(when), [](const Request&, Answer& answer) {
        // With a length announced, the client would stop reading once it had that many bytes.
        answer.announceLength = false;
        answer.endless = true;
    });
}

void LoopbackServer::clearRules()
{
    const NamedLockGuard guard(core_->lock);
    core_->rules.clear();
    // Connections waiting in a hold go on, since the rule that stopped them is gone. Changes
    // already copied for a request still apply to it.
    for (const auto& hold : std::exchange(core_->holds, {}))
        hold->release();
}

void LoopbackServer::requireProxyLogin(const std::string& user, const std::string& password)
{
    const NamedLockGuard guard(core_->lock);
    // The last argument selects the proxy form of the header; only its value is kept, for answerTo
    // to compare with the whole header text.
    core_->proxyLogin = httplib::make_basic_authentication_header(user, password, true).second;
}

std::vector<Request> LoopbackServer::requests(const When& when) const
{
    const NamedLockGuard guard(core_->lock);
    std::vector<Request> selected;
    // Uses the same test as the rules but ignores the count in times, so an empty When returns all
    // requests.
    std::ranges::copy_if(core_->requests, std::back_inserter(selected),
                         [&](const Request& request) { return selects(when, request); });
    return selected;
}

void LoopbackServer::forgetRequests()
{
    const NamedLockGuard guard(core_->lock);
    core_->requests.clear();
}

} // namespace test
