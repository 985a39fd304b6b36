#pragma once

#include "catalogue/run/ProgressMessage.h"
#include "catalogue/run/RunState.h"
#include "core/JVProperty.h"
#include "support/Failures.h"
#include "support/InternetSettings.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace test {

/// A catalogue service, and the run that talks to it.
class ServiceFixture : public testing::Test, protected ProgressSink {
protected:
    void postMessage(ProgressMessage message) override
    {
        if (message.type != ProgressMessageType::Tick)
            messages.push_back(message);
        if (onMessage)
            onMessage(message);
    }

    Request lastRequest() const { return server.requests().at(server.requests().size() - 1); }

    LogCapture log;
    InternetSettings direct;
    LoopbackServer server;
    RunState state;
    JVProperty settings;

    /// Without the ticks.
    std::vector<ProgressMessage> messages;
    std::function<void(const ProgressMessage&)> onMessage;
};

} // namespace test
