#include "catalogue/coexistence/ReferenceFiles.h"

#include "core/log/LogChannel.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

constexpr struct {
    FolderId parent;
    std::wstring_view name;
} kReferenceFolders[] = {{FolderId::PmwRefs, L"Qesh.pmwref"}, {FolderId::KivRefs, L"Qesh.kivref"}};

/// True also when the database cannot tell.
bool mayHoldNonFamilyProduct(FelkoDBHelper& db)
{
    const std::vector<InstalledProductEntry> products = db.getInstalledProductList(ProductListScope::TopLevel);
    if (isFailure(db.status()))
        return true;

    for (const InstalledProductEntry& product : products) {
        if (db.getProductMetaInfoForKey(product, L"isNonVyProduct") == L"true") {
            kLog.info(
                L"At least one Non-Vy product found installed on machine. The reference to FRIN will not be deleted");
            return true;
        }
        if (isFailure(db.status()))
            return true;
    }
    return false;
}

} // namespace

void createReferenceFiles()
{
    for (const auto& [parentId, name] : kReferenceFolders) {
        const std::optional<std::wstring> parent = OSUtils::GetFolderPathById(parentId);
        const std::wstring folder = FileUtils::JoinPath(parent.value_or(L""), name);
        if (!parent || (!FileUtils::PathExists(folder) && !FileUtils::CreateDirectoryAtPath(folder))) {
            kLog.error(L"Failed to create ref counting folder %s", folder);
            return;
        }

        // It holds no count: its presence is the reference.
        const std::wstring marker = FileUtils::JoinPath(folder, L"RefCount.txt");
        if (!FileUtils::PathExists(marker) && !FileUtils::CreateFileWithContentAtPath(marker, L"QESHREF Count"))
            kLog.error(L"Ref path Folder Exists.Failed to create Ref file at %s", marker);
    }
}

void removeReferenceFiles(FelkoDBHelper& db)
{
    if (mayHoldNonFamilyProduct(db))
        return;

    for (const auto& [parentId, name] : kReferenceFolders) {
        const std::optional<std::wstring> parent = OSUtils::GetFolderPathById(parentId);
        const std::wstring folder = FileUtils::JoinPath(parent.value_or(L""), name);
        if (parent && FileUtils::PathExists(folder))
            FileUtils::DeleteDirectory(folder, {.recursive = true, .clearReadOnly = true});
    }
}
