#include "support/ProgressLog.h"

#include "core/Enums.h"
#include "core/sync/NamedLock.h"
#include "core/text/Strings.h"
#include "support/Waiting.h"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace test {
namespace {

constexpr std::uint32_t kFinalStates = FELKO_PROGRESS_COMPLETED | FELKO_PROGRESS_CANCELLED | FELKO_PROGRESS_FAILED;

// The callback has no context argument.
NamedLock lock{L"ProgressLog"};
Condition arrived;
std::vector<ProgressRecord> noted;
std::size_t awaited = 0;
ProgressLog::Reaction currentReaction;

template <typename Element>
GroupProgress copyOf(const Element& element, float weightedPercent)
{
    return {element.downloadPercent, element.extractPercent, element.installPercent,
            weightedPercent,         Status{element.code},   element.message};
}

ProgressRecord copyOf(const FelkoProgressInfo& info)
{
    ProgressRecord record;
    record.state = static_cast<FelkoProgressState>(info.state);
    record.code = Status{info.code};
    record.message = info.message;
    record.sessionId = info.sessionId;
    for (const FelkoPackageProgress& package : std::span(info.packages, info.packageCount))
        record.packages[package.packageName] = copyOf(package, 0);
    for (const FelkoModuleProgress& module : std::span(info.modules, info.moduleCount))
        record.modules[module.id] = copyOf(module, module.weightedPercent);
    if (info.core)
        record.core = copyOf(*info.core, info.core->weightedPercent);

    record.figures = info;
    record.figures.sessionId = record.figures.message = nullptr;
    record.figures.packages = nullptr;
    record.figures.modules = nullptr;
    record.figures.core = nullptr;
    return record;
}

void note(const FelkoProgressInfo* info)
{
    const ProgressRecord record = copyOf(*info);
    ProgressLog::Reaction reaction;
    {
        const NamedLockGuard guard(lock);
        noted.push_back(record);
        reaction = currentReaction;
        arrived.notifyAll();
    }
    if (reaction)
        reaction(record);
}

} // namespace

bool ProgressRecord::isFinal() const noexcept
{
    return (state & kFinalStates) != 0;
}

std::string ProgressRecord::outcome() const
{
    static const std::map<FelkoProgressState, std::string> kNames = {
        {FELKO_PROGRESS_RUNNING, "running"},     {FELKO_PROGRESS_COMPLETED, "completed"},
        {FELKO_PROGRESS_CANCELLED, "cancelled"}, {FELKO_PROGRESS_FAILED, "failed"},
        {FELKO_PROGRESS_WAITING, "waiting"},     {FELKO_PROGRESS_EVENT, "event"},
    };
    return kNames.at(state) + (code == Status::Success ? "" : " " + std::to_string(toUnderlying(code)));
}

void PrintTo(const ProgressRecord& record, std::ostream* out)
{
    *out << record.outcome() << " at " << record.figures.overallPercent << "% " << toUTF8String(record.message);
}

ProgressLog::ProgressLog()
{
    clear();
}

ProgressLog::~ProgressLog()
{
    onRecord({});
}

FelkoProgressCallback ProgressLog::callback() noexcept
{
    return note;
}

void ProgressLog::onRecord(Reaction reaction)
{
    const NamedLockGuard guard(lock);
    currentReaction = std::move(reaction);
}

ProgressRecord ProgressLog::waitFor(std::uint32_t states)
{
    const NamedLockGuard guard(lock);
    while (arrived.waitFor(lock, kPatience, [] { return awaited < noted.size(); })) {
        const ProgressRecord& record = noted[awaited++];
        if (record.state & states)
            return record;
        if (record.isFinal())
            throw std::runtime_error("the run ended first: " + record.outcome() + " " + toUTF8String(record.message));
    }
    throw std::runtime_error("the progress record did not come");
}

ProgressRecord ProgressLog::waitForEnd()
{
    return waitFor(kFinalStates);
}

std::vector<ProgressRecord> ProgressLog::records() const
{
    const NamedLockGuard guard(lock);
    return noted;
}

std::vector<ProgressRecord> ProgressLog::records(FelkoProgressState state) const
{
    std::vector<ProgressRecord> selection = records();
    std::erase_if(selection, [state](const ProgressRecord& record) { return record.state != state; });
    return selection;
}

std::vector<std::wstring> ProgressLog::events() const
{
    std::vector<std::wstring> messages;
    for (const ProgressRecord& record : records(FELKO_PROGRESS_EVENT))
        messages.push_back(record.message);
    return messages;
}

bool ProgressLog::endedOnce() const
{
    const std::vector<ProgressRecord> all = records();
    return std::ranges::count_if(all, &ProgressRecord::isFinal) == 1 && all.back().isFinal();
}

void ProgressLog::clear()
{
    const NamedLockGuard guard(lock);
    noted.clear();
    awaited = 0;
}

} // namespace test
