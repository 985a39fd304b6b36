#include "core/DocumentLimits.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "platform/http/HTTPConnector.h"
#include "platform/http/HttpRequestContext.h"
#include "platform/http/RequestResends.h"
#include "support/Gzip.h"
#include "support/InternetSettings.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/SecureTunnel.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::string_literals;
using testing::Contains;
using testing::IsEmpty;
using testing::Pair;
using enum HttpSendResult;

namespace {

/// "catalogue", compressed.
const std::string kGzipped =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x4e\x2c\x49\xcc\xc9\x4f\x2f\x4d\x05\x00\xf5\x99\xa6\x59\x09\x00\x00\x00"s;

class HttpFixture : public testing::Test {
protected:
    HttpSendResult send() { return connector.HttpSend(request, headers, body); }

    void answerWith(const test::Answer& answer)
    {
        server.handle("/a", [answer](const test::Request&) { return answer; });
    }

    test::Request lastRequest() const { return server.requests().back(); }

    test::LogCapture log;
    test::InternetSettings direct;
    test::LoopbackServer server;
    HTTPConnector connector;
    HttpRequest request{
        .server = L"127.0.0.1", .path = L"/a", .method = L"GET", .timeoutSeconds = 60, .port = server.port()};
    HttpHeaders headers;
    std::wstring body = L"stale";
};

using HttpSend = HttpFixture;
using HttpWaits = HttpFixture;
using HttpProxies = HttpFixture;
using HttpOverTls = HttpFixture;

} // namespace

TEST_F(HttpSend, AddsOnlyTheDefaultHeadersThatTheRequestLacks)
{
    server.serve("/a", "");
    ASSERT_EQ(send(), Success);
    EXPECT_EQ(body, L"");
    EXPECT_EQ(lastRequest().header("User-Agent"), "Quarrendel");
    EXPECT_EQ(lastRequest().header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(lastRequest().header("Connection"), "close");
    EXPECT_EQ(lastRequest().header("Accept-Encoding"), std::nullopt);

    request.compression = true;
    request.headers = {{L"User-Agent", L"Mine"}, {L"x-api-key", L"key\r\nSmuggled: yes"}, {L"x-other", L"a\nb"}};
    ASSERT_EQ(send(), Success);
    EXPECT_EQ(lastRequest().header("User-Agent"), "Mine");
    EXPECT_EQ(lastRequest().header("Accept-Encoding"), "compress, gzip");
    for (const char* name : {"x-api-key", "Smuggled", "x-other"})
        EXPECT_EQ(lastRequest().header(name), std::nullopt) << name;
}

TEST_F(HttpSend, CarriesTextsAsUtf8InBothDirections)
{
    std::wstring text;
    while (text.size() < 500'000)
        text += L"gr\u00FC\u00DF \u20AC" + std::to_wstring(text.size());
    server.handle("/a", [](const test::Request& asked) { return test::Answer{.body = "<" + asked.body + ">"}; });
    request.server = L"https://127.0.0.1";
    request.body = text;

    ASSERT_EQ(send(), Success);
    EXPECT_EQ(body, L"<>");
    request.method = L"POST";
    ASSERT_EQ(send(), Success);
    EXPECT_TRUE(body == L"<" + text + L">");
}

TEST_F(HttpSend, ReturnsAnErrorStatusWithItsBodyAndHeaders)
{
    answerWith({.status = 404, .body = "gone", .headers = {{"X-Time", "10:30"}}});
    EXPECT_EQ(send(), HttpSendResult{404});
    EXPECT_EQ(body, L"gone");
    EXPECT_THAT(headers, Contains(Pair(L"X-Time", L" 10:30")));
    EXPECT_EQ(connector.statusCode(), 404);
    EXPECT_FALSE(connector.failed());
}

TEST_F(HttpSend, InflatesGzipAndFailsOnABrokenOne)
{
    const std::string broken = kGzipped.substr(0, kGzipped.size() - 6);
    const struct {
        test::Answer answer;
        HttpSendResult result;
        std::wstring body;
    } cases[] = {
        {{200, kGzipped, {{"Content-Encoding", "gzip"}}}, Success, L"catalogue"},
        {{200, kGzipped, {{"content-encoding", "GZIP"}}}, Success, L"catalogue"},
        {{200, "plain"}, Success, L"plain"},
        {{200, broken, {{"Content-Encoding", "gzip"}}}, LocalFailure, L""},
        {{500, broken, {{"Content-Encoding", "gzip"}}}, HttpSendResult{500}, L""},
        {{200, test::gzipOf(std::string(kLargestDocument + 1, ' ')), {{"Content-Encoding", "gzip"}}},
         LocalFailure,
         L""},
    };
    for (const auto& expected : cases) {
        answerWith(expected.answer);
        EXPECT_EQ(send(), expected.result);
        EXPECT_EQ(body, expected.body);
        EXPECT_EQ(connector.failed(), expected.body.empty());
        // Once logged, the line stays in the capture; the broken bodies come last.
        EXPECT_EQ(log.has(L"Some error occured in unzip"), expected.body.empty());
    }
}

TEST_F(HttpSend, StopsReceivingAnAnswerLargerThanADocument)
{
    answerWith({.body = std::string(kLargestDocument + 1, 'x')});
    EXPECT_EQ(send(), LocalFailure);
    EXPECT_EQ(body, L"");
    EXPECT_TRUE(log.has(L"The answer holds more than 67108864 bytes"));
}

TEST_F(HttpSend, NeverTakesABrokenExchangeForAnAnswer)
{
    answerWith({.body = "a body of some length", .cutAfter = 6});
    EXPECT_EQ(send(), TransportError);
    EXPECT_EQ(body, L"");

    request.method = L"HEAD";
    EXPECT_EQ(send(), Success);

    answerWith({.drop = true});
    EXPECT_EQ(send(), TransportError);
    EXPECT_EQ(connector.statusCode(), -1);

    server.forgetRequests();
    request.path.clear();
    EXPECT_EQ(send(), BadArguments);
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(HttpSend, AnswersAChallengeOfTheServerOnce)
{
    std::string scheme = "Basic realm=\"felko\"";
    server.handle("/a", [&scheme](const test::Request& asked) {
        if (asked.header("Authorization") == "Basic YW5uOnNlY3JldA==")
            return test::Answer{.body = "welcome " + asked.body};
        return test::Answer{.status = 401, .body = "who?", .headers = {{"WWW-Authenticate", scheme}}};
    });
    request.method = L"POST";
    request.body = L"ann";

    EXPECT_EQ(send(), Unauthorized);
    EXPECT_EQ(body, L"who?");
    connector.setServerCredentials(L"ann", L"wrong");
    EXPECT_EQ(send(), Unauthorized);
    connector.setServerCredentials(L"ann", L"secret");
    EXPECT_EQ(send(), Success);
    EXPECT_EQ(body, L"welcome ann");

    scheme = "Bearer";
    server.forgetRequests();
    request.path = L"/a?other";
    connector.setServerCredentials(L"bob", L"secret");
    EXPECT_EQ(send(), Unauthorized);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(HttpSend, LogsNoSecret)
{
    const test::InternetSettings proxied({.proxy = server.address()});
    server.requireProxyLogin("ann", "secret-password");
    answerWith({.headers = {{"set-cookie", "id=secret-cookie"}}});
    request.server = L"catalogue.zerva.example";
    request.headers = {{L"AUTHORIZATION", L"Bearer secret-token"}, {L"X-Api-Key", L"secret-key"}, {L"x-open", L"seen"}};
    connector.setProxyCredentials(L"ann", L"secret-password");

    ASSERT_EQ(send(), Success);
    EXPECT_THAT(headers, Contains(Pair(testing::StrCaseEq(L"Set-Cookie"), L" id=secret-cookie")));
    EXPECT_TRUE(log.has(L"x-open : seen\n"));
    EXPECT_TRUE(log.has(L"ookie: ****\r\n"));
    EXPECT_TRUE(log.has(L"ookie : ****\n"));
    EXPECT_FALSE(log.has(L"secret"));
}

TEST_F(HttpSend, KeepsSecretHeadersFromAnotherOrigin)
{
    test::LoopbackServer elsewhere;
    for (test::LoopbackServer* target : {&server, &elsewhere}) {
        target->serve("/b", "moved");
        answerWith({.status = 302, .headers = {{"Location", toUTF8String(target->url("/b"))}}});
        request.headers = {{L"x-api-key", L"key"}, {L"Authorization", L"Bearer token"}, {L"x-zerva-app-id", L"app"}};
        ASSERT_EQ(send(), Success);
        EXPECT_EQ(body, L"moved");

        const test::Request arrived = target->requests({.path = "/b"}).back();
        const bool sameOrigin = target == &server;
        EXPECT_EQ(arrived.header("x-api-key").has_value(), sameOrigin);
        EXPECT_EQ(arrived.header("Authorization").has_value(), sameOrigin);
        EXPECT_EQ(arrived.header("x-zerva-app-id"), "app");
    }
}

TEST(RedirectGuard, GivesARequestThatIsSentAgainNoSecretsOnceItHasLeftItsOrigin)
{
    constexpr std::wstring_view kHeaders = L"x-api-key: key\r\nAccept: */*\r\nauthorization: Bearer token";
    RedirectGuard guard;
    guard.watch(L"http://127.0.0.1:80", headerNamesOf(kHeaders));
    guard.onRedirect(nullptr, L"/elsewhere/on/the/same/server");
    EXPECT_EQ(guard.headersToSend(kHeaders), kHeaders);

    guard.onRedirect(nullptr, L"http://127.0.0.2/b");
    EXPECT_EQ(guard.headersToSend(kHeaders), L"Accept: */*\r\n");
}

TEST_F(HttpSend, LeavesTheNotificationsToAStatusHook)
{
    connector.setStatusHook([](HINTERNET, DWORD_PTR value, DWORD status, void*, DWORD) {
        if (status != WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE)
            return;
        auto& context = *reinterpret_cast<HttpRequestContext*>(value);
        context.outcome() = {.result = SystemError, .hookFailed = true, .hookError = ERROR_ACCESS_DENIED};
        context.finish();
    });
    EXPECT_EQ(send(), SystemError);
    EXPECT_TRUE(connector.failed());
    EXPECT_EQ(connector.lastError(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_FALSE(log.has(L"Inside winHttpStatusCallback"));
}

TEST_F(HttpSend, SendsAgainWheneverWinHttpAsksWithinOneLimit)
{
    // Wine never asks, so a hook ends each request as WinHTTP does when it asks.
    static std::atomic<int> sends = 0;
    static std::atomic<int> asks = 0;
    connector.setStatusHook([](HINTERNET, DWORD_PTR value, DWORD status, void*, DWORD) {
        if (status != WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE)
            return;
        auto& context = *reinterpret_cast<HttpRequestContext*>(value);
        const bool again = ++sends <= asks;
        context.outcome() = {.result = again ? TransportError : Success,
                             .requestError = again ? DWORD{ERROR_WINHTTP_RESEND_REQUEST} : DWORD{ERROR_SUCCESS}};
        context.finish();
    });
    server.serve("/a", "");
    for (const int wanted : {0, 2, kMostResends + 1}) {
        SCOPED_TRACE(wanted);
        sends = 0;
        asks = wanted;
        server.forgetRequests();
        EXPECT_EQ(send(), wanted > kMostResends ? TransportError : Success);
        EXPECT_EQ(sends, std::min(wanted, kMostResends) + 1);
        EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(sends));
    }
}

TEST(HttpResends, ComeWheneverEitherStepAsksWithinOneLimit)
{
    constexpr DWORD kAgain = ERROR_WINHTTP_RESEND_REQUEST;
    constexpr std::size_t kMostSends = kMostResends + 1;
    const std::vector<DWORD> forEver(2 * kMostSends, kAgain);
    std::vector<DWORD> sendsInTurn;
    for (std::size_t send = 0; send < 2 * kMostSends; ++send)
        sendsInTurn.push_back(send % 2 == 0 ? ERROR_SUCCESS : kAgain);

    const struct {
        const char* name;
        std::vector<DWORD> sends;
        std::vector<DWORD> receives;
        bool cancelled;
        DWORD result;
        std::size_t sent;
        std::size_t received;
    } cases[] = {
        {"by the send", {kAgain, kAgain}, {}, false, ERROR_SUCCESS, 3, 1},
        {"by the wait for the answer", {}, {kAgain, kAgain}, false, ERROR_SUCCESS, 3, 3},
        {"by each in turn", {kAgain, ERROR_SUCCESS, kAgain}, {kAgain}, false, ERROR_SUCCESS, 4, 2},
        {"for ever by the send", forEver, {}, false, kAgain, kMostSends, 0},
        {"for ever by the wait", {}, forEver, false, kAgain, kMostSends, kMostSends},
        {"for ever by both", sendsInTurn, forEver, false, kAgain, kMostSends, kMostSends / 2 + 1},
        {"once the run is cancelled", {}, {kAgain}, true, kAgain, 1, 1},
        {"another error of the send", {ERROR_WINHTTP_CANNOT_CONNECT}, {}, false, ERROR_WINHTTP_CANNOT_CONNECT, 1, 0},
        {"another error of the wait", {}, {ERROR_WINHTTP_TIMEOUT}, false, ERROR_WINHTTP_TIMEOUT, 1, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        Event cancel(Event::Reset::Manual);
        if (each.cancelled)
            cancel.set();
        std::size_t sent = 0;
        std::size_t received = 0;
        const auto step = [](const std::vector<DWORD>& answers, std::size_t& calls) {
            return [&answers, &calls] {
                const std::size_t call = calls++;
                return call < answers.size() ? answers[call] : ERROR_SUCCESS;
            };
        };

        EXPECT_EQ(
            sendAndReceiveAsAsked(step(each.sends, sent), step(each.receives, received), cancel.handle(), kHttpLog),
            each.result);
        EXPECT_EQ(std::tie(sent, received), std::tie(each.sent, each.received));
    }
}

TEST(HttpResults, NameTheErrorsOfWinHttp)
{
    const std::pair<DWORD, unsigned> cases[] = {{0, 68},     {12002, 2},  {12005, 177}, {12007, 178}, {12175, 70},
                                                {12001, 68}, {12187, 68}, {12188, 161}, {8, 162}};
    for (const auto& [error, result] : cases)
        EXPECT_EQ(resultOfRequestError({API_SEND_REQUEST, error}), HttpSendResult{result}) << error;
    EXPECT_EQ(resultOfRequestError({0, ERROR_WINHTTP_TIMEOUT}), TransportError);
}

TEST(HttpResults, KeepTheFirstOfEqualHeaders)
{
    HttpHeaders headers;
    EXPECT_FALSE(HTTPConnector::createWinHttpResponseHeader(headers, L""));
    EXPECT_TRUE(HTTPConnector::createWinHttpResponseHeader(headers, L"HTTP/1.1 200 OK\r\nA: 1\r\nA: 2\r\na:3\r\n\r\n"));
    EXPECT_EQ(headers, (HttpHeaders{{L"A", L" 1"}, {L"a", L"3"}}));
}

TEST_F(HttpWaits, EndWhenTheTimeIsUp)
{
    server.serve("/a", "late");
    server.hold({});
    request.timeoutSeconds = 0;
    EXPECT_EQ(send(), TimedOut);
    EXPECT_EQ(body, L"");
    EXPECT_FALSE(connector.failed());
}

TEST_F(HttpWaits, EndOnACancelAndALateAnswerReachesNobody)
{
    EXPECT_FALSE(connector.cancel());
    for (const std::optional<std::size_t> bytesBeforeTheSilence : {std::optional<std::size_t>(), {1000}}) {
        server.serve("/a", std::string(100'000, 'x'));
        const auto hold = server.hold({.times = 1}, bytesBeforeTheSilence);
        const Thread canceller = startThread([&] {
            EXPECT_TRUE(hold->awaitArrival());
            EXPECT_TRUE(!bytesBeforeTheSilence || test::eventually([&] { return log.has(L"Status code 200"); }));
            EXPECT_TRUE(connector.cancel());
        });
        EXPECT_EQ(send(), Cancelled);
        EXPECT_EQ(body, L"");

        hold->release();
        server.serve("/a", "next");
        server.fail({.times = 1}, 503);
        EXPECT_EQ(send(), HttpSendResult{503});
    }
}

TEST_F(HttpWaits, EndOnACancelWhileTheProxyScriptIsAwaited)
{
    server.serve("/a", "direct");
    server.serve("/proxy.pac", "function FindProxyForURL(url, host) { return 'DIRECT'; }");
    const auto hold = server.hold({.path = "/proxy.pac"});
    const test::InternetSettings settings({.scriptUrl = server.url("/proxy.pac")});
    const Thread canceller = startThread([&] {
        EXPECT_TRUE(hold->awaitArrival());
        EXPECT_TRUE(connector.cancel());
    });
    EXPECT_EQ(send(), Cancelled);
    EXPECT_TRUE(server.requests({.path = "/a"}).empty());
    hold->release();
}

TEST_F(HttpWaits, LeaveNoContextBehind)
{
    server.serve("/a", "late");
    const auto hold = server.hold({});
    const UniqueInternet session(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, WINHTTP_FLAG_ASYNC));
    const UniqueInternet connection(WinHttpConnect(session.get(), L"127.0.0.1", server.port(), 0));

    for (const bool isSent : {false, true}) {
        UniqueInternet handle(WinHttpOpenRequest(connection.get(), L"POST", L"/a", nullptr, nullptr, nullptr, 0));
        auto context = std::make_shared<HttpRequestContext>("body", nullptr, nullptr);
        ASSERT_TRUE(context->attachTo(handle.get()));
        if (isSent) {
            ASSERT_TRUE(context->send(handle.get(), true, false) && hold->awaitArrival());
        }
        context->takeOutcome();
        const std::weak_ptr watched = std::exchange(context, nullptr);
        EXPECT_FALSE(watched.expired());

        handle.reset();
        if (isSent)
            hold->release();
        EXPECT_TRUE(test::eventually([&] { return watched.expired(); }));
    }
}

TEST_F(HttpProxies, GetThePasswordOnceTheyAskForIt)
{
    const test::InternetSettings proxied({.proxy = server.address()});
    server.serve("/a", "through");
    server.requireProxyLogin("ann", "right");
    request.server = L"catalogue.zerva.example";

    const struct {
        std::wstring user, password;
        HttpSendResult result;
    } cases[] = {{L"", L"right", ProxyAuthenticationRequired},
                 {L"ann", L"wrong", ProxyCredentialsRefused},
                 {L"ann", L"right", Success}};
    for (const auto& [user, password, result] : cases) {
        server.forgetRequests();
        connector.setProxyCredentials(user, password);
        EXPECT_EQ(send(), result);
        EXPECT_EQ(server.requests().at(0).header("Proxy-Authorization"), std::nullopt);
    }
    EXPECT_EQ(body, L"through");
    EXPECT_TRUE(log.has(L"Proxy Authentication type: WINHTTP_AUTH_SCHEME_BASIC"));
}

TEST_F(HttpProxies, AreAskedForTheHostWithoutALeadingScheme)
{
    const test::InternetSettings proxied({.proxy = server.address()});
    const std::string port = ":" + std::to_string(server.port());
    const std::pair<std::wstring, std::string> cases[] = {
        {L"http://catalogue.zerva.example", "catalogue.zerva.example"},
        {L"https://catalogue.zerva.example", "catalogue.zerva.example"},
        {L"mirror-https://zerva.example", "mirror-https://zerva.example"},
        {L"mirror-http://zerva.example", "mirror-http://zerva.example"},
    };
    for (const auto& [host, asked] : cases) {
        request.server = host;
        send();
        EXPECT_EQ(lastRequest().header("Host"), asked + port);
    }
}

TEST_F(HttpProxies, ThatOfferNoKnownSchemeAreNotAskedAgain)
{
    answerWith({.status = 407, .headers = {{"Proxy-Authenticate", "Bearer"}}});
    connector.setProxyCredentials(L"ann", L"right");
    EXPECT_EQ(send(), ProxyAuthenticationRequired);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(HttpProxies, AreTakenFromTheSecureEntryOfTheUsersList)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L""},
        {L"a:1", L"a:1"},
        {L"http://a:1", L"a:1"},
        {L"http=a:1", L""},
        {L"http=a:1;https=b:2", L"b:2"},
        {L"https=  http://b:2", L"b:2"},
        {L"https=a:1;ftp=ftp://b:2", L"a:1;ftp=ftp://b:2"},
        {L"https=:2", L""},
        {std::wstring(255, L'a'), std::wstring(255, L'a')},
        {std::wstring(256, L'a'), L""},
    };
    for (const auto& [setting, proxy] : cases) {
        const test::InternetSettings settings({.proxy = setting});
        EXPECT_EQ(HTTPConnector::GetIEProxyInfo(L"zerva.example").value_or(L""), proxy) << setting;
    }
}

TEST_F(HttpProxies, AreChosenByAScriptWhenThatAnswers)
{
    server.serve("/proxy.pac",
                 "function FindProxyForURL(url, host) {"
                 "  return url.indexOf('https://httpcache.example') == 0 ? 'PROXY scripted:1' : 'DIRECT'; }",
                 {.headers = {{"Content-Type", "application/x-ns-proxy-autoconfig"}}});
    {
        const test::InternetSettings settings({.proxy = L"listed:2", .scriptUrl = server.url("/proxy.pac")});
        EXPECT_EQ(HTTPConnector::GetIEProxyInfo(L"httpcache.example"), L"scripted:1");
        EXPECT_EQ(HTTPConnector::GetIEProxyInfo(L"https://httpcache.example"), L"scripted:1");
        EXPECT_EQ(HTTPConnector::GetIEProxyInfo(L"other.example"), std::nullopt);
    }
    const test::InternetSettings settings({.proxy = L"listed:2", .scriptUrl = server.url("/missing.pac")});
    EXPECT_EQ(HTTPConnector::GetIEProxyInfo(L"httpcache.example"), L"listed:2");
}

TEST_F(HttpOverTls, TrustsOnlyAKnownAuthorityAndCanNameIt)
{
    const test::SecureTunnel tunnel(server.port());
    answerWith({.body = "private", .headers = {{"rootCACertCN", "forged"}}});
    request.port = 0;
    request.reportRootCA = true;

    request.server = L"stranger.zerva.example";
    EXPECT_THAT(send(), testing::AnyOf(SecureChannelFailure, TransportError));
    EXPECT_THAT(server.requests(), IsEmpty());

    request.server = L"http://catalogue.zerva.example";
    EXPECT_EQ(send(), Success);
    EXPECT_EQ(body, L"private");
    EXPECT_EQ(headers[L"rootCACertCN"], L"Felko Test Root");
}
