#include "workflow/install/StoredManifests.h"

#include "catalogue/metadata/ProductInfo.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/crypto/Digests.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

#include <algorithm>
#include <utility>

namespace {

constexpr LogChannel kLog{L"Felko", L"InstallHelper"};

struct KindNames {
    const wchar_t* folder;
    const wchar_t* word;
    const wchar_t* capitalized;
};

constexpr KindNames namesOf(StoredManifestKind kind) noexcept
{
    return kind == StoredManifestKind::Uninstall ? KindNames{L"uninstallXml", L"uninstall", L"Uninstall"}
                                                 : KindNames{L"repairXml", L"repair", L"Repair"};
}

/// False when it cannot be added.
bool addDeletion(XMLParser& manifest, const XMLNode& commands, const AssetEntry& path)
{
    const bool isFolder = path.has(AssetFlags::Folder);
    const XMLNode element = manifest.addChildToNode(isFolder ? L"DeleteDirectory" : L"DeleteFile", L"", commands);

    // An attribute's carriage return would be read back as a blank.
    bool added = manifest.addAttributeToNode(element, L"target", replaceAll(path.target, L"\r", L":x0D"));
    if (isFolder && path.has(AssetFlags::RecursiveDelete))
        added = added && manifest.addAttributeToNode(element, L"isRecursiveDelete", L"true");
    if (path.has(AssetFlags::UserPreference))
        added = added && manifest.addAttributeToNode(element, L"isUserPreferences", L"true");
    return added;
}

std::optional<std::wstring> buildManifestXml(const std::vector<std::wstring>& elements, const InstalledPaths& deletions)
{
    XMLParser manifest;
    if (!manifest.initWithXMLString(L"<Package><Commands/></Package>"))
        return std::nullopt;
    const XMLNode commands = manifest.getRootNode().child(L"Commands");

    for (const std::wstring& element : elements) {
        if (XMLParser record; record.initWithXMLString(element))
            manifest.addChildToNode(record.getRootNode(), commands);
    }
    for (const AssetEntry& path : deletions) {
        if (!addDeletion(manifest, commands, path))
            kLog.warn(L"The uninstall manifest cannot name '%s'", path.target);
    }
    return manifest.getXMLString();
}

/// Empty when there is none to be had.
std::wstring folderOf(StoredManifestKind kind)
{
    const auto makerFolder = OSUtils::GetFolderPathById(FolderId::MakerCommonX86);
    return makerFolder ? concat(*makerFolder, L"\\Installers\\", namesOf(kind).folder) : std::wstring();
}

} // namespace

std::wstring storedManifestPath(const PackageInfo& package, StoredManifestKind kind)
{
    const std::wstring folder = folderOf(kind);
    if (folder.empty())
        return {};
    FileUtils::CreateDirectoryAtPath(folder);
    return concat(folder, L"\\", package.parent().getProductKey(), L"_", package.getPackageName(), L"_",
                  package.getPackageVersion(), L".lumx");
}

void writeStoredManifest(PackageInfo& package, StoredManifestKind kind, const std::vector<std::wstring>& elements,
                         const std::function<void()>& beforeReplacing)
{
    const bool isUninstall = kind == StoredManifestKind::Uninstall;
    const KindNames names = namesOf(kind);
    const std::wstring path = storedManifestPath(package, kind);

    const InstalledPaths none;
    const auto xml = buildManifestXml(elements, isUninstall ? package.installedPaths : none);
    if (!xml) {
        kLog.fatal(L"%s xml is corrupt at path '%s'", names.capitalized, path);
        throw JV::CException(Status::XmlError);
    }

    // Beside its place until it is whole, for the manifest that it replaces may be all that can undo an install.
    const std::wstring partial = path + L".new";
    const ScopeExit dropPartial([&] { FileUtils::DeleteFileAtPath(partial, true); });
    if (path.empty() || !FileUtils::CreateFileWithContentAtPath(partial, *xml)) {
        kLog.fatal(L"Failed in writting %s xml at path '%s'", names.word, path);
        throw JV::CException(Status::XmlError);
    }

    // The digests are those of the text as its later readers will see it.
    const auto text = FileUtils::ReadFileContent(partial);
    if (!text) {
        kLog.warn(L"Unable to load %s data '%s', Warning (Code = %d)", names.capitalized, path,
                  Status::StoredManifestAltered);
        throw JV::CException(Status::XmlError);
    }
    StoredManifest& manifest = isUninstall ? package.uninstallManifest : package.repairManifest;
    manifest = {path, FelkoHelperUtils::computeDigest(*text, DigestType::Sha1),
                FelkoHelperUtils::computeDigest(*text, DigestType::Sha256)};

    if (beforeReplacing)
        beforeReplacing();
    if (!FileUtils::RenamePath(partial, path)) {
        kLog.fatal(L"Failed in writting %s xml at path '%s'", names.word, path);
        throw JV::CException(Status::XmlError);
    }
    kLog.debug(L"Written Package %s commands at lumx '%s'", names.word, path);
}

void deletePartialManifests(std::span<const std::wstring> productKeys)
{
    // A manifest's name begins with its build's key, and another installer may be writing those of other builds.
    const auto isOfTheseBuilds = [&](const std::wstring& partial) {
        const std::wstring name = FileUtils::GetFileName(partial);
        return std::ranges::any_of(productKeys,
                                   [&](const std::wstring& key) { return startsWithNoCase(name, key + L"_"); });
    };
    for (const StoredManifestKind kind : {StoredManifestKind::Uninstall, StoredManifestKind::Repair}) {
        if (const std::wstring folder = folderOf(kind); !folder.empty() && FileUtils::IsDirectory(folder)) {
            for (const std::wstring& partial : FileUtils::GetFilesInDirectory(folder, L".new", false)) {
                if (isOfTheseBuilds(partial))
                    FileUtils::DeleteFileAtPath(partial, true);
            }
        }
    }
}

std::wstring uninstallManifestXml(const PackageInfo& package, const std::vector<std::wstring>& elements)
{
    return buildManifestXml(elements, package.installedPaths).value_or(L"");
}

UninstallManifestMove::UninstallManifestMove(std::wstring from, const std::wstring& to, const LogChannel& log)
    : from_(std::move(from)), path_(from_)
{
    if (equalsNoCase(from_, to))
        return;
    if (FileUtils::PathExists(from_)) {
        copied_ = FileUtils::CopyFileFromSourceToDestination(from_, to);
        if (copied_)
            path_ = to;
        else
            log.warn(L"Failed to rename existing uninstall xml '%s' to '%s'", from_, to);
    } else if (FileUtils::PathExists(to)) {
        // Moved already, by an earlier attempt or by a run that ended before it could record the move.
        path_ = to;
    } else {
        log.warn(L"Failed to rename existing uninstall xml '%s' to '%s'", from_, to);
    }
}

UninstallManifestMove::~UninstallManifestMove()
{
    if (copied_)
        FileUtils::DeleteFileAtPath(path_, true);
}

void UninstallManifestMove::complete() noexcept
{
    if (std::exchange(copied_, false))
        FileUtils::DeleteFileAtPath(from_, true);
}
