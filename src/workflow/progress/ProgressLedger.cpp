#include "workflow/progress/ProgressLedger.h"

#include "catalogue/product/ApplicationManager.h"
#include "core/Enums.h"

#include <algorithm>

namespace {

constexpr float kWhole = 100;

constexpr std::array kShownKinds = {TaskKind::Download, TaskKind::Extract, TaskKind::Install};

struct Shares {
    float download = 0;
    float extract = 0;
    float install = 0;
};

Shares sharesOf(WorkflowType type, bool esdMode) noexcept
{
    if (isInstallType(type))
        return esdMode ? Shares{0, 84, 16} : Shares{46, 46, 8};
    if (type == WorkflowType::Uninstall || type == WorkflowType::Repair)
        return {.install = kWhole};
    if (type == WorkflowType::Download)
        return {.download = kWhole};
    return {};
}

std::uint64_t sizeOfTask(const PackageInfo& package, TaskKind kind)
{
    if (kind == TaskKind::Rollback)
        return 0;
    return kind == TaskKind::Download ? package.downloadSize() : package.extractSize();
}

} // namespace

void ProgressLedger::TaskProgressEntry::addTask(std::uint64_t size) noexcept
{
    totalBytes += size;
    ++pendingTasks;
}

void ProgressLedger::TaskProgressEntry::advance(std::uint64_t bytes, bool endsTask) noexcept
{
    doneBytes += bytes;
    pendingTasks -= endsTask;
    if (totalBytes == 0)
        percent = pendingTasks > 0 ? 0 : kWhole;
    else if (doneBytes >= totalBytes)
        percent = kWhole;
    else
        percent = kWhole * static_cast<float>(doneBytes) / static_cast<float>(totalBytes);
}

void ProgressLedger::addTask(const PackageInfo& package, TaskKind kind)
{
    const std::uint64_t size = sizeOfTask(package, kind);
    PackageEntries& entries = entriesOf(package);
    entries.own[kind].addTask(size);
    for (Entries* group : entries.groups)
        (*group)[kind].addTask(size);
    if (Bucket* bucket = bucketOf(kind))
        bucket->progress.addTask(size);

    ++pending_.all;
    pending_.core += package.isCore();
    pending_.extract += kind == TaskKind::Extract;
}

ProgressLedger::PackageEntries& ProgressLedger::entriesOf(const PackageInfo& package)
{
    const auto [found, isNew] = packages_.try_emplace(&package);
    PackageEntries& entries = found->second;
    if (!isNew)
        return entries;

    packageOrder_.push_back(&package);
    if (package.isCore())
        entries.groups.push_back(&core_);

    const ModuleInfo* module = package.parent().findModuleOf(package);
    if (module && isInstallType(package.product().workflowType())) {
        if (!modules_.contains(module))
            moduleOrder_.push_back(module);
        entries.groups.push_back(&modules_[module]);
    }
    return entries;
}

ProgressLedger::Bucket* ProgressLedger::bucketOf(TaskKind kind) noexcept
{
    switch (kind) {
    case TaskKind::Download:
        return &download_;
    case TaskKind::Extract:
        return &extract_;
    case TaskKind::Install:
    case TaskKind::Uninstall:
    case TaskKind::Repair:
        return &install_;
    default:
        return nullptr;
    }
}

void ProgressLedger::setWeights(WorkflowType type, bool esdMode)
{
    const float pointsLeft = kWhole - static_cast<float>(extraPoints_ + totalTasks());
    const auto assign = [pointsLeft](Bucket& bucket, float share) {
        bucket.fraction = share / kWhole;
        bucket.weight = share * pointsLeft / kWhole;
    };

    const Shares shares = sharesOf(type, esdMode);
    assign(download_, shares.download);
    assign(extract_, shares.extract);
    assign(install_, shares.install);
}

void ProgressLedger::apply(const ProgressMessage& message)
{
    using enum ProgressMessageType;
    switch (message.type) {
    case ExtraPoint:
        ++extraPoints_;
        overallPercent_ = std::min(overallPercent_ + 1, kWhole);
        return;
    case TaskSoftFailed:
        endTask(message.kind);
        return;
    case TaskDone:
        advance(message);
        endTask(message.kind);
        pending_.core -= message.package && message.package->isCore();
        break;
    case TaskProgress:
        advance(message);
        break;
    default:
        break;
    }

    for (TaskProgressEntry* entry : entriesFor(message)) {
        entry->code = message.code;
        entry->message = message.message;
    }
}

/// The package's own entry comes first.
std::vector<ProgressLedger::TaskProgressEntry*> ProgressLedger::entriesFor(const ProgressMessage& message)
{
    const auto package = packages_.find(message.package);
    if (package == packages_.end() || !package->second.own.contains(message.kind))
        return {};

    std::vector<TaskProgressEntry*> entries{&package->second.own[message.kind]};
    for (Entries* group : package->second.groups)
        entries.push_back(&(*group)[message.kind]);
    return entries;
}

void ProgressLedger::advance(const ProgressMessage& message)
{
    const bool endsTask = message.type == ProgressMessageType::TaskDone;
    const std::vector<TaskProgressEntry*> entries = entriesFor(message);

    std::uint64_t bytes = message.bytes;
    if (!entries.empty()) {
        const std::uint64_t unreported = entries.front()->totalBytes - entries.front()->doneBytes;
        bytes = endsTask ? unreported : std::min(bytes, unreported);
    }
    for (TaskProgressEntry* entry : entries)
        entry->advance(bytes, endsTask);
    if (Bucket* bucket = bucketOf(message.kind)) {
        bucket->progress.advance(bytes, endsTask);
        bucket->rate = message.rate;
    }

    // With more than a hundred tasks the weights are negative.
    float points = static_cast<float>(completedTasks_ + extraPoints_);
    for (const Bucket* bucket : {&extract_, &download_, &install_})
        points += bucket->weight * bucket->progress.percent / kWhole;
    overallPercent_ = std::clamp(points, 0.0F, kWhole);
}

void ProgressLedger::endTask(TaskKind kind) noexcept
{
    ++completedTasks_;
    --pending_.all;
    pending_.extract -= kind == TaskKind::Extract;
}

void ProgressLedger::forgetTasks() noexcept
{
    completedTasks_ = 0;
    pending_ = {};
}

void ProgressLedger::complete() noexcept
{
    for (Bucket* bucket : {&download_, &extract_, &install_}) {
        bucket->progress.percent = kWhole;
        bucket->rate = 0;
    }
    overallPercent_ = kWhole;
}

void ProgressLedger::describe(ProgressReport& report) const
{
    FelkoProgressInfo& info = report.info;
    info.overallPercent = overallPercent_;
    info.downloadPercent = download_.progress.percent;
    info.installPercent = install_.progress.percent;
    info.downloadRate = download_.rate;
    info.extractRate = extract_.rate;
    info.downloadedBytes = download_.progress.doneBytes;

    for (const PackageInfo* package : packageOrder_)
        describePackage(*package, report);

    for (const ModuleInfo* module : moduleOrder_) {
        const FelkoCoreProgress group = describeGroup(modules_.at(module), report);
        report.modules.push_back({module->getIdOfModule().c_str(), group.code, group.state, group.weightedPercent,
                                  group.downloadPercent, group.extractPercent, group.installPercent, group.message});
    }
    if (!core_.empty())
        report.core = describeGroup(core_, report);
}

ProgressLedger::Summary ProgressLedger::summarize(const Entries& entries, float whenAbsent)
{
    Summary summary{{whenAbsent, whenAbsent, whenAbsent}};
    for (std::size_t phase = 0; phase < kShownKinds.size(); ++phase) {
        const auto found = entries.find(kShownKinds[phase]);
        if (found == entries.end())
            continue;

        const TaskProgressEntry& entry = found->second;
        summary.percent[phase] = entry.percent;
        if (entry.code != Status::Success)
            summary.code = entry.code;
        if (!entry.message.empty())
            summary.message = entry.message;
    }
    return summary;
}

FelkoCoreProgress ProgressLedger::describeGroup(const Entries& entries, ProgressReport& report) const
{
    const Summary summary = summarize(entries, 0);
    const auto [download, extract, install] = summary.percent;
    return {
        .code = toUnderlying(summary.code),
        .state = report.info.state,
        .weightedPercent = download_.fraction * download + extract_.fraction * extract + install_.fraction * install,
        .downloadPercent = download,
        .extractPercent = extract,
        .installPercent = install,
        .message = report.keep(summary.message),
    };
}

void ProgressLedger::describePackage(const PackageInfo& package, ProgressReport& report) const
{
    const Summary summary = summarize(packages_.at(&package).own, kNotBegun);
    const auto [download, extract, install] = summary.percent;
    report.packages.push_back({
        .packageName = package.getPackageName().c_str(),
        .packageVersion = package.getPackageVersion().c_str(),
        .extractSize = package.extractSize(),
        .downloadPercent = download,
        .extractPercent = extract,
        .installPercent = install,
        .code = toUnderlying(summary.code),
        .message = report.keep(summary.message),
    });

    report.info.downloadSeconds += package.taskDuration(TaskKind::Download).count();
    report.info.extractSeconds += package.taskDuration(TaskKind::Extract).count();
    report.info.installSeconds += package.taskDuration(TaskKind::Install).count();
}
