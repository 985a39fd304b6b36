#pragma once

#include "core/Status.h"

#include <felko/progress.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace test {

/// A package, a module, or the core packages.
struct GroupProgress {
    float downloadPercent = 0;
    float extractPercent = 0;
    float installPercent = 0;
    float weightedPercent = 0; ///< 0 for a package.
    Status code = Status::Success;
    std::wstring message;
};

/// A copy of a progress record that outlives the call.
struct ProgressRecord {
    FelkoProgressState state{};
    Status code = Status::Success;
    std::wstring message;
    std::wstring sessionId;
    FelkoProgressInfo figures{}; ///< Its pointers are null.
    std::map<std::wstring, GroupProgress> packages;
    std::map<std::wstring, GroupProgress> modules;
    std::optional<GroupProgress> core;

    bool isFinal() const noexcept;

    /// "completed", "cancelled 129", "failed 113", "waiting 131": one text to compare.
    std::string outcome() const;
};

void PrintTo(const ProgressRecord& record, std::ostream* out);

/// Is the client's progress callback for as long as it lives. There is one at a time; declare it before the session.
///
///     felkoInstallProduct(session, xml, ProgressLog::callback());
///     EXPECT_EQ(progress.waitForEnd().outcome(), "completed");
class ProgressLog {
public:
    using Reaction = std::function<void(const ProgressRecord&)>;

    ProgressLog();
    ProgressLog(const ProgressLog&) = delete;
    ProgressLog& operator=(const ProgressLog&) = delete;
    ~ProgressLog();

    static FelkoProgressCallback callback() noexcept;

    /// Runs within the callback, once the record has been noted.
    void onRecord(Reaction reaction);

    /// The next record in one of these states, after the one that the last wait answered. Throws when patience runs
    /// out, or when a final record of another state comes first.
    ProgressRecord waitFor(std::uint32_t states);
    ProgressRecord waitForEnd();

    /// Oldest first, of all runs since clear().
    std::vector<ProgressRecord> records() const;
    std::vector<ProgressRecord> records(FelkoProgressState state) const;

    /// The messages of the analytics events.
    std::vector<std::wstring> events() const;

    /// True when exactly one record is final, and that is the last. Ask when the run is over.
    bool endedOnce() const;

    void clear();
};

} // namespace test
