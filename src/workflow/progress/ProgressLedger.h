#pragma once

#include "catalogue/run/ProgressMessage.h"
#include "core/WorkflowType.h"
#include "workflow/progress/ProgressReport.h"

#include <array>
#include <map>
#include <unordered_map>
#include <vector>

class ModuleInfo;

/// The tasks that have been added and have not ended.
struct PendingTasks {
    int all = 0;
    int core = 0; ///< One that failed softly stays pending: its product's core never becomes complete.
    int extract = 0;
};

/// The figures of one run. It has no lock.
///
/// Of the overall percentage every task and every product description is worth one point. The rest is shared out among
/// three buckets, each of which advances by bytes.
class ProgressLedger {
public:
    void addTask(const PackageInfo& package, TaskKind kind);

    /// Call it once the tasks have been added.
    void setWeights(WorkflowType type, bool esdMode);

    /// A task never counts for more or for less than the size it was added with, whatever bytes its messages carry.
    void apply(const ProgressMessage& message);

    /// The tasks of a rollback are counted afresh.
    void forgetTasks() noexcept;

    void complete() noexcept;

    PendingTasks pending() const noexcept { return pending_; }
    int totalTasks() const noexcept { return completedTasks_ + pending_.all; }
    float overallPercent() const noexcept { return overallPercent_; }

    /// Adds the figures to a report that has its state.
    void describe(ProgressReport& report) const;

private:
    static constexpr float kNotBegun = -1;

    /// The tasks of one kind, of a package or of a group of packages.
    struct TaskProgressEntry {
        std::uint64_t totalBytes = 0;
        std::uint64_t doneBytes = 0;
        int pendingTasks = 0;
        float percent = kNotBegun;
        Status code = Status::Success;
        std::wstring message{};

        void addTask(std::uint64_t size) noexcept;
        void advance(std::uint64_t bytes, bool endsTask) noexcept;
    };
    using Entries = std::map<TaskKind, TaskProgressEntry>;

    struct PackageEntries {
        Entries own;
        std::vector<Entries*> groups; ///< Those of its module and of the core, if it belongs to them.
    };

    struct Bucket {
        TaskProgressEntry progress{.percent = 0};
        float rate = 0;
        float fraction = 0; ///< Its share among the three.
        float weight = 0;   ///< Its points of the overall percentage.
    };

    /// What the client is shown of a set of entries.
    struct Summary {
        std::array<float, 3> percent;
        Status code = Status::Success;
        std::wstring message{};
    };

    PackageEntries& entriesOf(const PackageInfo& package);
    Bucket* bucketOf(TaskKind kind) noexcept;
    void advance(const ProgressMessage& message);
    void endTask(TaskKind kind) noexcept;
    std::vector<TaskProgressEntry*> entriesFor(const ProgressMessage& message);

    static Summary summarize(const Entries& entries, float whenAbsent);
    FelkoCoreProgress describeGroup(const Entries& entries, ProgressReport& report) const;
    void describePackage(const PackageInfo& package, ProgressReport& report) const;

    std::unordered_map<const PackageInfo*, PackageEntries> packages_;
    std::unordered_map<const ModuleInfo*, Entries> modules_;
    std::vector<const PackageInfo*> packageOrder_;
    std::vector<const ModuleInfo*> moduleOrder_;
    Entries core_;

    Bucket download_;
    Bucket extract_;
    Bucket install_;

    PendingTasks pending_;
    int completedTasks_ = 0;
    int extraPoints_ = 0;
    float overallPercent_ = 0;
};
