#pragma once

#include "db/legacy/LegacyDbStatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LegacyDatabase;

/// The older installer's payload database, pdb.db, open for one scope on one thread. Coexistence never fails a run, so
/// nothing here throws: every failure, that of the open and of the committing close too, is logged as a warning, and
/// after a failed open every operation fails in its turn.
class PDBHelper {
public:
    explicit PDBHelper(LegacyOpenMode mode);
    PDBHelper(const PDBHelper&) = delete;
    PDBHelper& operator=(const PDBHelper&) = delete;
    ~PDBHelper();

    /// The code of the last operation.
    LegacyDbStatus status() const noexcept { return status_; }

    bool addProduct(const std::wstring& payloadId, const std::wstring& family, const std::wstring& name,
                    const std::wstring& version);
    bool markInstalled(const std::wstring& payloadId);
    bool removeProduct(const std::wstring& payloadId);

    /// The "Required" dependencies of one of our products on the older installer's payloads.
    bool addDependency(const std::wstring& payloadId, const std::wstring& tovuCode);
    bool removeDependency(const std::wstring& payloadId, const std::wstring& tovuCode);
    std::optional<std::size_t> countDependencies(const std::wstring& payloadId);

    /// Both are empty when the database cannot tell. One that does not exist can: nothing is installed.
    std::optional<std::uint32_t> countInstalledDependants(const std::wstring& tovuCode);
    std::optional<bool> isInstalled(const std::wstring& payloadId);

private:
    bool succeeded(LegacyDbStatus status) noexcept;
    bool isUnanswered() const noexcept;

    std::unique_ptr<LegacyDatabase> handle_;
    LegacyDbStatus status_ = LegacyDbStatus::Success;
    bool isDatabaseMissing_ = false;
};
