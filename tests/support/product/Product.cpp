/*
 * Builds a product's Application.json and package archives from what a test has set. The setters
 * only collect, JSON members in json_ and archive contents in lists. Writing begins in writeMedia
 * or writeSite and goes through write and describe to publish, which makes an archive and measures
 * it. What was worked out goes into the document first and what was set is merged over it, so a
 * test can claim a wrong size or signature. Nothing is cached: a second write makes the archives
 * again from the present state.
 */
#include "support/product/Product.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "support/TestFiles.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

namespace test {
namespace {

constexpr Json::UInt64 kClaimedSize = 1000;

// Each part but the last names an object, created on the way if it is new: "InstallDir.value"
// gives InstallDir a member value. It takes a pointer to walk down, as assigning to a reference
// would overwrite the object.
void setMember(Json::Value& object, std::wstring_view member, std::wstring_view text)
{
    Json::Value* value = &object;
    for (const std::wstring& name : splitString(member, L"."))
        value = &(*value)[toUTF8String(name)];
    *value = toUTF8String(text);
}

// Null removes, two objects merge, and anything else replaces, arrays as a whole. {"a":{"b":1}}
// changed by {"a":{"c":2}} keeps b and gains c.
void mergeInto(Json::Value& object, const Json::Value& changes)
{
    for (const std::string& name : changes.getMemberNames()) {
        if (changes[name].isNull())
            object.removeMember(name);
        else if (changes[name].isObject() && object[name].isObject())
            mergeInto(object[name], changes[name]);
        else
            object[name] = changes[name];
    }
}

Json::Value parseJson(std::string_view text)
{
    std::istringstream stream{std::string(text)};
    Json::Value value;
    stream >> value;
    return value;
}

void writeContent(const std::wstring& path, const Content& content)
{
    const UniqueFile file = createForWriting(writeFile(path));
    std::string buffer(1024 * 1024, '\0');
    const Content::Reader read = content.open();
    // The reader answers how much of the buffer it filled, and 0 at the end.
    while (const std::size_t count = read(buffer)) {
        if (!writeAll(file, buffer.data(), count))
            throw std::runtime_error("cannot write " + toUTF8String(path));
    }
}

/// Mapped rather than read: an archive may be larger than memory.
std::string signArchive(const std::wstring& path, std::uint64_t size)
{
    // The file's handle is closed at the end of this statement; the mapping keeps the file open by
    // itself. If the mapping cannot be made, as for an empty file, the view fails too, and the one
    // check below catches both.
    const UniqueHandle mapping(CreateFileMappingW(openForReading(path).get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    const UniqueResource<void*, UnmapViewOfFile> view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view)
        throw std::runtime_error("cannot map " + toUTF8String(path));
    // The size comes from the caller because a view consists of whole pages and does not tell
    // where the file ends.
    return signPackage({static_cast<const char*>(view.get()), size});
}

} // namespace

Package::Package(const std::wstring& name) : name_(name)
{
    set(L"PackageName", name).set(L"Type", L"core");
}

Package& Package::set(std::wstring_view member, std::wstring_view text)
{
    setMember(json_, member, text);
    return *this;
}

Package& Package::merge(std::string_view jsonObject)
{
    mergeInto(json_, parseJson(jsonObject));
    return *this;
}

Package& Package::asset(const std::wstring& target, const std::wstring& attributes)
{
    assets_.push_back({target, attributes, {}});
    return *this;
}

Package& Package::file(const std::wstring& path, Content content)
{
    if (assets_.empty())
        asset(L"[INSTALLDIR]");
    // archiveEntries relies on forward slashes, both to find the folders of a path and to know a
    // folder by its closing slash.
    assets_.back().entries.push_back({replaceAll(path, L"\\", L"/"), std::move(content)});
    return *this;
}

Package& Package::folder(const std::wstring& path)
{
    return file(path + L'/');
}

Package& Package::tree(const std::wstring& source, const std::wstring& path)
{
    // folder() comes before the recursion, so an empty folder gets an entry too. The path is
    // handed down in full: b.txt in folder a becomes "a/b.txt".
    for (const auto& item : std::filesystem::directory_iterator(source)) {
        const std::wstring name = concat(path, path.empty() ? L"" : L"/", item.path().filename().wstring());
        if (item.is_directory())
            folder(name).tree(item.path(), name);
        else
            file(name, Content::ofFile(item.path()));
    }
    return *this;
}

Package& Package::entry(ArchiveEntry entry)
{
    looseEntries_.push_back(std::move(entry));
    return *this;
}

Package& Package::assets(std::wstring_view xml)
{
    assetsXml_ += xml;
    return *this;
}

Package& Package::commands(std::wstring_view xml)
{
    commandsXml_ += xml;
    return *this;
}

Package& Package::manifest(const std::wstring& xml)
{
    manifest_ = xml;
    return *this;
}

Package& Package::archive(Content bytes)
{
    archive_ = std::move(bytes);
    return *this;
}

std::wstring Package::manifestXml() const
{
    // Set but empty counts as well: archiveEntries then adds no manifest.
    if (manifest_)
        return *manifest_;
    std::wstring assets;
    // The numbers start at 1 and must run as in archiveEntries, since asset n is installed from
    // the folder n that is packed there.
    for (std::size_t number = 0; const Asset& asset : assets_) {
        assets += concat(L"<Asset source=\"[StagingFolder]\\", std::to_wstring(++number), L"\" target=\"",
                         escapeXML(asset.target), L"\" ", asset.attributes, L"/>");
    }
    return concat(L"<Package><PackageName>", escapeXML(name_), L"</PackageName><Assets>", assets, assetsXml_,
                  L"</Assets><Commands>", commandsXml_, L"</Commands></Package>");
}

std::vector<ArchiveEntry> Package::archiveEntries() const
{
    std::vector<ArchiveEntry> entries = looseEntries_;
    if (const std::wstring manifest = manifestXml(); !manifest.empty())
        entries.push_back({name_ + L".lumx", toUTF8String(manifest)});

    // An uninstall removes only the folders that have entries of their own.
    const std::wstring staging = fromUTF8String(json_.get("AliasPackageName", toUTF8String(name_)).asString());
    // The staging folder counts as known from the start and so gets no entry here. A file
    // bin/x.exe in the first asset of Core adds "Core/1/" and "Core/1/bin/", once each however
    // many files lie there.
    std::set<std::wstring> folders{staging + L'/'};
    const auto addFolders = [&](const std::wstring& name) {
        for (std::size_t slash = name.find(L'/'); slash != std::wstring::npos; slash = name.find(L'/', slash + 1)) {
            if (const auto [folder, isNew] = folders.insert(name.substr(0, slash + 1)); isNew)
                entries.push_back({*folder});
        }
    };
    for (std::size_t number = 0; const Asset& asset : assets_) {
        const std::wstring root = concat(staging, L"/", std::to_wstring(++number), L"/");
        addFolders(root);
        for (const ArchiveEntry& entry : asset.entries) {
            addFolders(root + entry.name);
            // A folder's own entry was already made by addFolders, as its name ends with a slash.
            if (!entry.name.ends_with(L'/'))
                entries.push_back({root + entry.name, entry.content});
        }
    }
    return entries;
}

std::uint64_t Package::writeArchiveTo(const std::wstring& path, Compression compression) const
{
    // Ready-made bytes are not looked into, so their own size is claimed as the unpacked one.
    if (archive_) {
        writeContent(path, *archive_);
        return archive_->size();
    }
    const std::vector<ArchiveEntry> entries = archiveEntries();
    writeArchive(path, entries, compression);
    std::uint64_t size = 0;
    for (const ArchiveEntry& entry : entries)
        size += entry.content.size();
    return size;
}

Product::Product(const std::wstring& sapCode, const std::wstring& version)
{
    set(L"SAPCode", sapCode).set(L"Name", sapCode + L" Product").set(L"Platform", L"win64");
    set(L"TirskVersion", version).set(L"ProductVersion", version).set(L"BaseVersion", L"1.0");
    set(L"InstallDir.value", L"C:\\Products\\" + sapCode);
}

Product& Product::set(std::wstring_view member, std::wstring_view text)
{
    setMember(json_, member, text);
    return *this;
}

Product& Product::merge(std::string_view jsonObject)
{
    mergeInto(json_, parseJson(jsonObject));
    return *this;
}

Package& Product::package(const std::wstring& name)
{
    // A known name leads back to its package, so a test can go on with it. References handed out
    // earlier stay valid when a package is added, because a deque does not move its elements when
    // it grows at the end.
    const auto known = std::ranges::find(packages_, name, &Package::name);
    if (known != packages_.end())
        return *known;
    const std::wstring sequenceNumber = std::to_wstring(packages_.size() + 1);
    return packages_.emplace_back(name).set(L"InstallSequenceNumber", sequenceNumber);
}

Product& Product::module(const std::wstring& id, const std::wstring& deploymentType,
                         const std::vector<std::wstring>& packages)
{
    // The arrays come into being with their first element: a module without packages has no
    // ReferencePackages at all.
    Json::Value& module = json_["modules"]["module"].append(Json::objectValue);
    setMember(module, L"Id", id);
    setMember(module, L"DeploymentType", deploymentType);
    for (const std::wstring& name : packages)
        module["ReferencePackages"]["ReferencePackage"].append(toUTF8String(name));
    return *this;
}

Product& Product::compression(Compression compression)
{
    // How writeArchiveTo packs and what Application.json says have to agree. Setting
    // CompressionType by hand changes only the second.
    compression_ = compression;
    return set(L"CompressionType", compression == Compression::Lzma2 ? L"Zip-Lzma2" : L"Zip");
}

Product& Product::validation(ValidationOptions options)
{
    validation_ = options;
    return *this;
}

Product& Product::sign()
{
    signed_ = true;
    return *this;
}

std::wstring Product::get(std::wstring_view member) const
{
    // Takes the name as it is, without following dots. A member that is not there gives an empty
    // text and is not added.
    return fromUTF8String(json_[toUTF8String(member)].asString());
}

std::wstring Product::sitePath() const
{
    return concat(L"/", get(L"SAPCode"), L"/", get(L"TirskVersion"), L"/", get(L"Platform"));
}

std::string Product::applicationJson() const
{
    return describe({}, [](const Package&) {
        Json::Value facts;
        facts["DownloadSize"] = facts["ExtractSize"] = kClaimedSize;
        return facts;
    });
}

std::wstring Product::writeMedia(const std::wstring& folder) const
{
    return write(folder, std::nullopt);
}

std::wstring Product::writeSite(const std::wstring& root, const std::wstring& url) const
{
    return write(root + replaceAll(sitePath(), L"/", L"\\"), url);
}

std::wstring Product::write(const std::wstring& folder, const std::optional<std::wstring>& url) const
{
    Json::Value document;
    if (url)
        setMember(document, L"Cdn.Secure", *url);
    // The archives are made while the text is worked out, before Application.json is written. The
    // address is in the document beforehand, so a Cdn member set on the product still wins.
    writeFile(folder + L"\\Application.json",
              describe(document, [&](const Package& package) { return publish(package, folder, url); }));
    return folder;
}

Json::Value Product::publish(const Package& package, const std::wstring& folder,
                             const std::optional<std::wstring>& url) const
{
    const std::wstring stem = concat(folder, L"\\", package.name());
    Json::Value facts;
    // The archive has to be on disk first: its download size, signature and validation data are
    // all taken from the written file.
    facts["ExtractSize"] = Json::UInt64{package.writeArchiveTo(stem + L".zip", compression_)};
    const Content archive = Content::ofFile(stem + L".zip");
    facts["DownloadSize"] = Json::UInt64{archive.size()};
    if (signed_)
        facts["PackageValidation"] = signArchive(stem + L".zip", archive.size());
    if (url) {
        const std::wstring address = concat(sitePath(), L"/", package.name());
        writeFile(stem + L".xml", validationDataOf(archive, validation_));
        // The path leaves out the site's address, while the validation URL is complete. The digest
        // decides under which member that URL stands.
        setMember(facts, L"Path", address + L".zip");
        setMember(facts, validation_.digest == Digest::Md5 ? L"ValidationURL" : L"ValidationURLs.TYPE2",
                  concat(*url, address, L".xml"));
    }
    return facts;
}

std::string Product::describe(Json::Value document, const std::function<Json::Value(const Package&)>& factsOf) const
{
    for (const Package& package : packages_) {
        // Three layers, each over the one before: the facts worked out, the product's version, and
        // the package's own members. A package thus takes the product's version unless it sets
        // PackageVersion.
        Json::Value& object = document["packages"]["package"].append(factsOf(package));
        object["PackageVersion"] = json_["TirskVersion"];
        mergeInto(object, package.json_);
    }
    mergeInto(document, json_);
    return document.toStyledString();
}

} // namespace test
