#include "download/engine/EngineFixture.h"

#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "support/InternetSettings.h"

using namespace test;

namespace {

/// Only the proxy knows the host, so nothing arrives unless it is used.
class EngineProxy : public EngineTest {
protected:
    EngineProxy()
    {
        input.serverfullpath = L"http://files.zerva.example/a/file.zip";
        publish(3 * kSegment);
    }
};

TEST_F(EngineProxy, TheUsersScriptNamesTheProxy)
{
    server.serve("/proxy.pac",
                 "function FindProxyForURL(url, host) { return 'PROXY " + toUTF8String(server.address()) + "'; }",
                 {.headers = {{"Content-Type", "application/x-ns-proxy-autoconfig"}}});
    const InternetSettings settings({.scriptUrl = server.url("/proxy.pac")});
    EXPECT_TRUE(delivered(download()));
}

TEST_F(EngineProxy, AScriptThatIsGoneFallsBackToTheNamedProxy)
{
    const InternetSettings settings({.proxy = server.address(), .scriptUrl = server.url("/gone.pac")});
    EXPECT_TRUE(delivered(download()));
}

TEST_F(EngineProxy, AStopEndsTheLookUpOfAScriptThatNeverComes)
{
    server.serve("/proxy.pac", "function FindProxyForURL(url, host) { return 'DIRECT'; }");
    const auto hold = server.hold({.path = "/proxy.pac"});
    const InternetSettings settings({.scriptUrl = server.url("/proxy.pac")});
    EngineClient client({}, {});
    const Thread stopper = startThread([&] {
        if (hold->awaitArrival())
            client->interrupt();
    });
    const Thread initialiser = startThread([&] { (void)client->init(input); });
    EXPECT_TRUE(initialiser.waitFor(kPatience));
    hold->release();
}

TEST_F(EngineProxy, CredentialsAreSentOnlyOnceTheyAreAskedFor)
{
    const InternetSettings settings({.proxy = server.address()});
    server.requireProxyLogin("ann", "secret");
    input.preferences.proxyUser = L"ann";
    input.preferences.proxyPassword = L"secret";
    EXPECT_TRUE(delivered(download()));
    EXPECT_FALSE(server.requests().front().header("Proxy-Authorization"));
}

TEST_F(EngineProxy, TheUserCanMendAWrongPassword)
{
    const InternetSettings settings({.proxy = server.address()});
    server.requireProxyLogin("ann", "secret");
    input.preferences.singleStream = true;
    input.preferences.proxyUser = L"ann";
    input.preferences.proxyPassword = L"wrong";
    const auto client = begin();
    EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::ProxyAuthentication, kRetryable));

    DLEPreferences mended = input.preferences;
    mended.proxyUser.clear();
    mended.proxyPassword = L"secret";
    EXPECT_EQ((*client)->setPreferences(mended), EngineResult::Success);
    EXPECT_EQ((*client)->resume(), EngineResult::Success);
    EXPECT_TRUE(delivered(client->awaitEnd()));
}

} // namespace
