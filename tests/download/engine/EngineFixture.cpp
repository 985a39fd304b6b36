#include "download/engine/EngineFixture.h"

#include "core/Enums.h"

#include <stdexcept>

namespace test {
namespace {

testing::AssertionResult unexpected(const DLEErrorInfo& error)
{
    return testing::AssertionFailure() << "error " << toUnderlying(error.code) << '/' << error.extendedCode
                                       << (error.retryable ? ", retryable" : ", final");
}

} // namespace

EngineClient::EngineClient(SegmentTest acceptReceived, SegmentTest acceptWritten)
    : acceptReceived_(std::move(acceptReceived)), acceptWritten_(std::move(acceptWritten))
{
    engine_->addDLEIntercept(*this);
}

std::optional<DLEErrorInfo> EngineClient::awaitEnd()
{
    const NamedLockGuard guard(lock_);
    if (!changed_.waitFor(lock_, kPatience,
                          [&] { return !errors_.empty() || progress_.engineState == EngineState::Complete; }))
        throw std::runtime_error("the download hangs");
    if (errors_.empty())
        return std::nullopt;
    const DLEErrorInfo error = errors_.front();
    errors_.pop_front();
    return error;
}

bool EngineClient::awaitWritten(std::size_t segmentCount)
{
    const NamedLockGuard guard(lock_);
    return changed_.waitFor(lock_, kPatience, [&] { return written_.size() >= segmentCount; });
}

std::set<std::uint32_t> EngineClient::written() const
{
    const NamedLockGuard guard(lock_);
    return written_;
}

DLEProgressInfo EngineClient::progress() const
{
    const NamedLockGuard guard(lock_);
    return progress_;
}

bool EngineClient::onSegmentReceived(const DLESegment& segment)
{
    return !acceptReceived_ || acceptReceived_(segment);
}

bool EngineClient::onSegmentWritten(const DLESegment& segment)
{
    if (acceptWritten_ && !acceptWritten_(segment))
        return false;
    const NamedLockGuard guard(lock_);
    written_.insert(segment.index);
    changed_.notifyAll();
    return true;
}

void EngineClient::onError(const DLEErrorInfo& error)
{
    const NamedLockGuard guard(lock_);
    errors_.push_back(error);
    changed_.notifyAll();
}

void EngineClient::onProgress(const DLEProgressInfo& progress)
{
    const NamedLockGuard guard(lock_);
    progress_ = progress;
    changed_.notifyAll();
}

EngineTest::EngineTest()
    : input{.serverfullpath = server.url("/a/file.zip"),
            .targetFolder = folder.path(),
            .bypassAutoProxy = true,
            .preferences = {.useThornwhaleDownload = true, .segmentSize = kSegment}}
{
}

void EngineTest::publish(std::size_t size, ServeOptions options)
{
    static unsigned seed = 0;
    content = randomBytes(size, ++seed);
    server.serve("/a/file.zip", content, std::move(options));
    server.clearRules();
    server.forgetRequests();
    removeTree(folder.path());
    makeFolder(folder.path());
}

std::unique_ptr<EngineClient> EngineTest::prepare()
{
    const auto isGenuine = [genuine = content, size = input.preferences.segmentSize](const DLESegment& segment) {
        const std::size_t offset = std::size_t{segment.index} * size;
        return offset < genuine.size() && segment.bytes == std::string_view(genuine).substr(offset, size);
    };
    auto client = std::make_unique<EngineClient>(validate ? isGenuine : EngineClient::SegmentTest(), acceptWritten);
    EXPECT_EQ((*client)->init(input), EngineResult::Success);
    return client;
}

std::unique_ptr<EngineClient> EngineTest::begin()
{
    auto client = prepare();
    if ((*client)->start() != EngineResult::Success)
        throw std::runtime_error(std::string("no start: ") + unexpected((*client)->lastError()).message());
    return client;
}

std::optional<DLEErrorInfo> EngineTest::download()
{
    const auto client = prepare();
    if ((*client)->start() != EngineResult::Success)
        return (*client)->lastError();
    return client->awaitEnd();
}

testing::AssertionResult EngineTest::delivered(const std::optional<DLEErrorInfo>& error) const
{
    if (error)
        return unexpected(*error);
    const FileTree files = readTree(folder.path());
    if (files == FileTree{{L"file.zip", content}})
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "not the " << content.size() << " bytes that were served:";
    for (const auto& [name, bytes] : files)
        failure << ' ' << name << " (" << bytes.size() << ')';
    return failure;
}

std::vector<ByteRange> EngineTest::ranges() const
{
    std::vector<ByteRange> asked;
    for (const Request& request : server.requests({.method = "GET"})) {
        if (request.range && request.range != ByteRange{content.size() - 2, content.size() - 1})
            asked.push_back(*request.range);
    }
    return asked;
}

std::vector<ByteRange> EngineTest::sortedRanges() const
{
    std::vector<ByteRange> asked = ranges();
    std::ranges::sort(asked);
    return asked;
}

ByteRange EngineTest::segmentRange(std::uint32_t index) const
{
    const std::uint64_t size = input.preferences.segmentSize;
    return {index * size, std::min<std::uint64_t>((index + 1) * size, content.size()) - 1};
}

When EngineTest::segment(std::uint32_t index, int times) const
{
    return {.offset = segmentRange(index).last - 2, .times = times};
}

testing::AssertionResult isError(const std::optional<DLEErrorInfo>& error, DLEErrorCode code, bool retryable)
{
    if (!error)
        return testing::AssertionFailure() << "the download has completed";
    return error->code == code && error->retryable == retryable ? testing::AssertionSuccess() : unexpected(*error);
}

} // namespace test
