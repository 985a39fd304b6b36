#pragma once

#include "support/RecorderProtocol.h"
#include "support/TestFiles.h"

#include <string>
#include <vector>

namespace test {

/// Stands in for any outside program: notes how it was started, then does as it was told.
/// Every copy reports to the object that made it, under whatever name and wherever it ends up.
///
///     Recorder helper;
///     helper.behave({.when = L"--command=install", .exitCode = 3});
///     helper.installAt(folder / L"Setup.exe");
///     ...
///     EXPECT_THAT(helper.calls().at(0).arguments, ElementsAre(L"--command=install"));
class Recorder {
public:
    Recorder();
    explicit Recorder(const RecorderRule& rule);

    /// Ends the copies that still run.
    ~Recorder();

    /// The newest rule that fits a call decides. Without one, the program exits with 0.
    void behave(const RecorderRule& rule);

    /// The program's bytes, for packing into an archive.
    std::string image() const;

    /// Replaces what is there, creates missing folders, and returns the path.
    std::wstring installAt(const std::wstring& path) const;

    /// A copy in a folder of its own, for when neither name nor place matters.
    std::wstring path() const;

    /// Starts a copy without the code under test, and waits until it has done all but stay. The process is returned.
    UniqueHandle start(const std::wstring& program, const std::wstring& arguments = {}) const;

    /// Oldest first. A call is noted once its file is written, held or loaded.
    std::vector<RecordedCall> calls() const;

    /// For a program that nobody waits for. Throws when patience runs out.
    std::vector<RecordedCall> waitForCalls(std::size_t count) const;

    /// Lets the copies that stay, now or later, exit.
    void release() const;

private:
    TempFolder home_;
    std::vector<RecorderRule> rules_;
};

} // namespace test
