#pragma once

#include <felko/progress.h>

#include <forward_list>
#include <optional>
#include <string>
#include <vector>

/// One record for the client, with all that it points to but the texts of the session, the packages and the modules.
class ProgressReport {
public:
    ProgressReport() noexcept = default;
    ProgressReport(ProgressReport&&) noexcept = default;
    ProgressReport& operator=(ProgressReport&&) noexcept = default;

    /// A copy that lives as long as the report, wherever that is moved.
    const wchar_t* keep(const std::wstring& text) { return text.empty() ? L"" : texts_.emplace_front(text).c_str(); }

    /// Valid until the report is changed or moved.
    FelkoProgressInfo view() const noexcept
    {
        FelkoProgressInfo record = info;
        record.packageCount = static_cast<std::int32_t>(packages.size());
        record.packages = packages.data();
        record.moduleCount = static_cast<std::int32_t>(modules.size());
        record.modules = modules.data();
        record.core = core ? &*core : nullptr;
        return record;
    }

    FelkoProgressInfo info{};
    std::vector<FelkoPackageProgress> packages;
    std::vector<FelkoModuleProgress> modules;
    std::optional<FelkoCoreProgress> core;

private:
    std::forward_list<std::wstring> texts_;
};
