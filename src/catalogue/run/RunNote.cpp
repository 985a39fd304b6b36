#include "catalogue/run/RunNote.h"

#include "catalogue/product/ApplicationManager.h"
#include "core/Enums.h"
#include "core/Exceptions.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr LogChannel kLog{L"Felko", L"RunNote"};

/// A package is undone and put back on record with these alone.
constexpr std::wstring_view kNotedPackageProperties[] = {
    L"PackageName",           L"PackageVersion", L"ProcessorFamily", L"Type",
    L"InstallSequenceNumber", L"ExtractSize",    L"IsShared",        L"TovuCoexistenceCode",
};

using Attributes = std::initializer_list<std::pair<const wchar_t*, std::wstring>>;

std::wstring notesFolder()
{
    const auto makerFolder = OSUtils::GetFolderPathById(FolderId::MakerCommonX86);
    return makerFolder ? concat(*makerFolder, L"\\Installers\\runNotes") : std::wstring();
}

std::wstring flagText(bool flag)
{
    return flag ? L"true" : L"false";
}

XMLNode addElement(XMLParser& document, const XMLNode& parent, const wchar_t* name, Attributes attributes)
{
    const XMLNode element = document.addChildToNode(name, L"", parent);
    for (const auto& [attribute, value] : attributes)
        document.addAttributeToNode(element, attribute, value);
    return element;
}

std::wstring textOf(const XMLNode& element, const wchar_t* name)
{
    return element.attribute(name).value_or(L"");
}

bool flagOf(const XMLNode& element, const wchar_t* name)
{
    return textOf(element, name) == L"true";
}

std::uint64_t numberOf(const XMLNode& element, const wchar_t* name)
{
    return std::wcstoull(textOf(element, name).c_str(), nullptr, 10);
}

NotedListing readListing(const XMLNode& element)
{
    NotedListing listing{
        .entry = {.tirskVersion = textOf(element, L"tirskVersion"),
                  .installLocation = textOf(element, L"installLocation"),
                  .sapCode = textOf(element, L"sapCode"),
                  .requestedVersion = textOf(element, L"requestedVersion"),
                  .platform = textOf(element, L"platform"),
                  .isNonVyProduct = flagOf(element, L"nonVy"),
                  .productName = textOf(element, L"productName"),
                  .clientMode = ClientMode{static_cast<std::uint32_t>(numberOf(element, L"clientMode"))}},
        .size = numberOf(element, L"size"),
    };
    for (const XMLNode& value : element.childElements())
        listing.entry.displayValues.emplace(textOf(value, L"name"), textOf(value, L"value"));
    return listing;
}

NotedProduct readProduct(const XMLNode& element)
{
    NotedProduct product{
        .type = WorkflowType{static_cast<std::uint32_t>(numberOf(element, L"type"))},
        .build = {textOf(element, L"sapCode"), textOf(element, L"version"), textOf(element, L"platform")},
        .buildVersion = textOf(element, L"buildVersion"),
        .installDir = textOf(element, L"installDir"),
        .isDependency = flagOf(element, L"dependency"),
    };
    if (const std::wstring version = textOf(element, L"replacedVersion"); !version.empty())
        product.replaced = {product.build.sapCode, version, textOf(element, L"replacedPlatform")};
    for (const XMLNode& child : element.childElements()) {
        if (child.name() == L"Superseded")
            product.supersededManifests.push_back(textOf(child, L"path"));
        else if (child.name() == L"Listing")
            product.listing = readListing(child);
    }
    return product;
}

StoredManifest readManifest(const XMLNode& element)
{
    return {textOf(element, L"path"), textOf(element, L"sha1"), textOf(element, L"sha256")};
}

PropertyMap readProperties(const XMLNode& element)
{
    PropertyMap properties;
    for (const std::wstring_view key : kNotedPackageProperties)
        properties.emplace(key, textOf(element, std::wstring(key).c_str()));
    return properties;
}

NotedRecord readRecord(const XMLNode& element)
{
    NotedRecord record{.properties = readProperties(element), .uwpInfoXml = textOf(element, L"uwpInfoXml")};
    for (const XMLNode& child : element.childElements()) {
        const std::wstring name = child.name();
        if (name == L"UninstallManifest")
            record.uninstallManifest = readManifest(child);
        else if (name == L"RepairManifest")
            record.repairManifest = readManifest(child);
        else if (name == L"TargetFolder")
            record.targetFolders.insert(textOf(child, L"path"));
    }
    return record;
}

NotedPackage readPackage(const XMLNode& element)
{
    NotedPackage package{.sapCode = textOf(element, L"sapCode"),
                         .properties = readProperties(element),
                         .repairManifest = textOf(element, L"repairManifest")};
    for (const XMLNode& child : element.childElements()) {
        if (child.name() == L"UninstallManifest")
            package.uninstallManifests.push_back(readManifest(child));
        else if (child.name() == L"Kept")
            package.kept = readRecord(child);
    }
    return package;
}

PropertyMap notedPropertiesOf(const PackageInfo& package)
{
    PropertyMap properties;
    for (const std::wstring_view key : kNotedPackageProperties)
        properties.emplace(key, package.getProperty(key));
    return properties;
}

NotedRecord recordOf(const PackageInfo& package)
{
    return {notedPropertiesOf(package), package.uninstallManifest, package.repairManifest, package.targetFolders,
            package.uwpInfoXml};
}

void addManifest(XMLParser& document, const XMLNode& parent, const wchar_t* name, const StoredManifest& manifest)
{
    addElement(document, parent, name,
               {{L"path", manifest.path}, {L"sha1", manifest.sha1}, {L"sha256", manifest.sha256}});
}

void addListing(XMLParser& document, const XMLNode& parent, const NotedListing& listing)
{
    const ArpEntry& entry = listing.entry;
    const XMLNode element = addElement(document, parent, L"Listing",
                                       {{L"tirskVersion", entry.tirskVersion},
                                        {L"installLocation", entry.installLocation},
                                        {L"sapCode", entry.sapCode},
                                        {L"requestedVersion", entry.requestedVersion},
                                        {L"platform", entry.platform},
                                        {L"nonVy", flagText(entry.isNonVyProduct)},
                                        {L"productName", entry.productName},
                                        {L"clientMode", std::to_wstring(toUnderlying(entry.clientMode))},
                                        {L"size", std::to_wstring(listing.size)}});
    for (const auto& [name, value] : entry.displayValues)
        addElement(document, element, L"Display", {{L"name", name}, {L"value", value}});
}

void addProperties(XMLParser& document, const XMLNode& element, const PropertyMap& properties)
{
    for (const auto& [key, value] : properties)
        document.addAttributeToNode(element, key, value);
}

/// A run that ended as it replaced its note left the new version beside it. Whole, that takes the note's place;
/// otherwise it goes, since the step that it was to describe had not begun.
void settlePartialNote(const std::wstring& partial)
{
    constexpr std::wstring_view kSuffix = L".new";
    XMLParser document;
    if (document.initWithXMLPath(partial) && document.getRootNode().name() == L"RunNote")
        FileUtils::RenamePath(partial, partial.substr(0, partial.size() - kSuffix.size()));
    else
        FileUtils::DeleteFileAtPath(partial, true);
}

bool namesAny(const RunNote& note, std::span<const std::wstring> sapCodes)
{
    return std::ranges::any_of(note.products(), [&](const NotedProduct& product) {
        return std::ranges::count(sapCodes, product.build.sapCode) != 0;
    });
}

} // namespace

RunNote::RunNote(WorkflowType operation, bool rollsBack, std::vector<NotedProduct> products)
    : RunNote(concat(notesFolder(), L"\\", StringUtils::CreateGUIDString(), L".xml"), operation,
              {.rollsBack = rollsBack, .products = std::move(products)})
{
    FileUtils::CreateDirectoryAtPath(notesFolder());
    write(content_);
}

RunNote::RunNote(std::wstring path, WorkflowType operation, Content content)
    : path_(std::move(path)), operation_(operation), content_(std::move(content))
{
}

std::vector<std::unique_ptr<RunNote>> RunNote::findNaming(std::span<const std::wstring> sapCodes)
{
    std::vector<std::unique_ptr<RunNote>> notes;
    const std::wstring folder = notesFolder();
    if (folder.empty() || !FileUtils::IsDirectory(folder))
        return notes;

    for (const std::wstring& partial : FileUtils::GetFilesInDirectory(folder, L".new", false))
        settlePartialNote(partial);
    for (const std::wstring& path : FileUtils::GetFilesInDirectory(folder, L".xml", false)) {
        if (auto note = read(path); note && namesAny(*note, sapCodes))
            notes.push_back(std::move(note));
        else if (!note)
            kLog.warn(L"The note of an earlier run at '%s' cannot be read", path);
    }
    return notes;
}

std::unique_ptr<RunNote> RunNote::read(const std::wstring& path)
{
    XMLParser document;
    if (!document.initWithXMLPath(path))
        return nullptr;
    const XMLNode root = document.getRootNode();
    if (root.name() != L"RunNote")
        return nullptr;

    Content content{.rollsBack = flagOf(root, L"rollsBack")};
    for (const XMLNode& element : root.childElements()) {
        const std::wstring name = element.name();
        if (name == L"Product")
            content.products.push_back(readProduct(element));
        else if (name == L"Backup")
            content.backups.push_back({textOf(element, L"sapCode"), textOf(element, L"path"), textOf(element, L"copy"),
                                       flagOf(element, L"file")});
        else if (name == L"Package")
            content.packages.push_back(readPackage(element));
        else if (name == L"WorkFolder")
            content.workFolders.push_back(textOf(element, L"path"));
    }
    const WorkflowType operation{static_cast<std::uint32_t>(numberOf(root, L"operation"))};
    return std::unique_ptr<RunNote>(new RunNote(path, operation, std::move(content)));
}

bool RunNote::rollsBack() const
{
    const NamedLockGuard guard(lock_);
    return content_.rollsBack;
}

std::vector<NotedProduct> RunNote::products() const
{
    const NamedLockGuard guard(lock_);
    return content_.products;
}

std::vector<NotedBackup> RunNote::backups() const
{
    const NamedLockGuard guard(lock_);
    return content_.backups;
}

std::vector<NotedPackage> RunNote::packages() const
{
    const NamedLockGuard guard(lock_);
    return content_.packages;
}

std::vector<std::wstring> RunNote::workFolders() const
{
    const NamedLockGuard guard(lock_);
    return content_.workFolders;
}

template <typename Change>
void RunNote::change(Change change)
{
    const NamedLockGuard guard(lock_);
    Content changed = content_;
    change(changed);
    write(changed);
    content_ = std::move(changed);
}

void RunNote::setRollsBack(bool rollsBack)
{
    change([&](Content& content) { content.rollsBack = rollsBack; });
}

void RunNote::addBackup(NotedBackup backup)
{
    change([&](Content& content) { content.backups.push_back(std::move(backup)); });
}

void RunNote::addWorkFolder(const std::wstring& folder)
{
    change([&](Content& content) { content.workFolders.push_back(folder); });
}

void RunNote::removeWorkFolder(const std::wstring& folder)
{
    change([&](Content& content) { std::erase(content.workFolders, folder); });
}

void RunNote::addPackage(const PackageInfo& package, const std::wstring& repairManifest)
{
    const std::wstring& sapCode = package.product().sapCode();
    change([&](Content& content) {
        const auto noted = std::ranges::find_if(content.packages, [&](const NotedPackage& other) {
            return other.sapCode == sapCode && other.properties.at(L"PackageName") == package.getPackageName() &&
                   other.properties.at(L"PackageVersion") == package.getPackageVersion();
        });
        if (noted != content.packages.end()) {
            noted->uninstallManifests.push_back(package.uninstallManifest);
            return;
        }

        content.packages.push_back({
            .sapCode = sapCode,
            .properties = notedPropertiesOf(package),
            .repairManifest = repairManifest,
            .uninstallManifests = {package.uninstallManifest},
            .kept = package.peer ? std::optional(recordOf(*package.peer)) : std::nullopt,
        });
    });
}

void RunNote::keepOnly(std::span<const ProductId> builds)
{
    change([&](Content& content) {
        std::erase_if(content.products,
                      [&](const NotedProduct& product) { return std::ranges::count(builds, product.build) == 0; });
    });
}

void RunNote::remove() noexcept
{
    const NamedLockGuard guard(lock_);
    content_ = {};
    if (!FileUtils::DeleteFileAtPath(path_, true) && FileUtils::PathExists(path_))
        kLog.warn(L"The note of a finished run at '%s' cannot be deleted", path_);
}

void RunNote::write(const Content& content) const
{
    XMLParser document;
    document.initWithXMLString(L"<RunNote/>");
    const XMLNode root = document.getRootNode();
    document.addAttributeToNode(root, L"operation", std::to_wstring(toUnderlying(operation_)));
    document.addAttributeToNode(root, L"rollsBack", flagText(content.rollsBack));

    for (const NotedProduct& product : content.products) {
        const XMLNode element = addElement(document, root, L"Product",
                                           {{L"type", std::to_wstring(toUnderlying(product.type))},
                                            {L"sapCode", product.build.sapCode},
                                            {L"version", product.build.version},
                                            {L"platform", product.build.platform},
                                            {L"replacedVersion", product.replaced.version},
                                            {L"replacedPlatform", product.replaced.platform},
                                            {L"buildVersion", product.buildVersion},
                                            {L"installDir", product.installDir},
                                            {L"dependency", flagText(product.isDependency)}});
        for (const std::wstring& manifest : product.supersededManifests)
            addElement(document, element, L"Superseded", {{L"path", manifest}});
        if (product.listing)
            addListing(document, element, *product.listing);
    }
    for (const NotedBackup& backup : content.backups) {
        addElement(document, root, L"Backup",
                   {{L"sapCode", backup.sapCode},
                    {L"path", backup.path},
                    {L"copy", backup.copy},
                    {L"file", flagText(backup.isFile)}});
    }
    for (const NotedPackage& package : content.packages) {
        const XMLNode element = addElement(
            document, root, L"Package", {{L"sapCode", package.sapCode}, {L"repairManifest", package.repairManifest}});
        addProperties(document, element, package.properties);
        for (const StoredManifest& manifest : package.uninstallManifests)
            addManifest(document, element, L"UninstallManifest", manifest);
        if (const auto& kept = package.kept) {
            const XMLNode record = addElement(document, element, L"Kept", {{L"uwpInfoXml", kept->uwpInfoXml}});
            addProperties(document, record, kept->properties);
            addManifest(document, record, L"UninstallManifest", kept->uninstallManifest);
            addManifest(document, record, L"RepairManifest", kept->repairManifest);
            for (const std::wstring& folder : kept->targetFolders)
                addElement(document, record, L"TargetFolder", {{L"path", folder}});
        }
    }

    for (const std::wstring& folder : content.workFolders)
        addElement(document, root, L"WorkFolder", {{L"path", folder}});

    // Written beside it and then moved over it, so that the note is always whole.
    const std::wstring partial = path_ + L".new";
    const auto text = document.getXMLString();
    if (!text || !FileUtils::CreateFileWithContentAtPath(partial, *text) || !FileUtils::RenamePath(partial, path_)) {
        kLog.error(L"The note of the run cannot be written at '%s'", path_);
        FileUtils::DeleteFileAtPath(partial, true);
        throw JV::CException(Status::XmlError);
    }
}
