#pragma once

#include "support/product/Archive.h"

#include <json/value.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whole products, as a publisher would ship them. Nothing here needs GoogleTest; whatever fails throws.
//
//     test::Product editor(L"EDIT", L"1.0");
//     editor.package(L"Core").file(L"bin/editor.exe", "program").commands(L"<Touch>...</Touch>");
//     editor.package(L"Samples").set(L"Type", L"noncore").file(L"big.bin", test::Content::generated(5'000'000));
//     editor.module(L"samples", L"OnDemand", {L"Samples"});
//
//     test::Driver(editor).media(editor.writeMedia(folder / L"media")).installDir(folder / L"app").xml();
//
//     editor.writeSite(folder / L"site", url);
//     test::Driver(editor).site(url).overlappedExtraction().xml();
namespace test {

/// A core package. Its archive holds "<name>.lumx", and the files of its n-th asset below "<name>/<n>/".
class Package {
public:
    explicit Package(const std::wstring& name);

    /// A member of the package's object in Application.json; dots in the name lead into objects. What is set wins over
    /// what would be worked out: the sizes, the addresses, the signature.
    Package& set(std::wstring_view member, std::wstring_view text);
    Package& merge(std::string_view jsonObject);

    /// Begins an asset: the files that follow go to `target`, not to "[INSTALLDIR]". The attributes are XML text, such
    /// as isPermanent="true".
    Package& asset(const std::wstring& target, const std::wstring& attributes = {});

    /// Paths are relative to the asset's target, with either separator.
    Package& file(const std::wstring& path, Content content = {});
    Package& folder(const std::wstring& path);

    /// Every file and folder below a folder on disk.
    Package& tree(const std::wstring& source, const std::wstring& path = {});

    /// An archive entry that belongs to no asset. Commands find it at "[SourceFolder]\<name>".
    Package& entry(ArchiveEntry entry);

    /// XML text for the manifest's <Assets> and <Commands>, added to what is there.
    Package& assets(std::wstring_view xml);
    Package& commands(std::wstring_view xml);

    /// In place of the manifest that would be made. An empty text leaves the archive without one.
    Package& manifest(const std::wstring& xml);

    /// In place of the archive that would be made. Sizes, digests and signature are still right for it.
    Package& archive(Content bytes);

    const std::wstring& name() const noexcept { return name_; }
    std::wstring manifestXml() const;

private:
    friend class Product;

    struct Asset {
        std::wstring target;
        std::wstring attributes;
        std::vector<ArchiveEntry> entries;
    };

    std::vector<ArchiveEntry> archiveEntries() const;

    /// Answers the size of what it unpacks to.
    std::uint64_t writeArchiveTo(const std::wstring& path, Compression compression) const;

    std::wstring name_;
    Json::Value json_;
    std::vector<Asset> assets_;
    std::vector<ArchiveEntry> looseEntries_;
    std::wstring assetsXml_;
    std::wstring commandsXml_;
    std::optional<std::wstring> manifest_;
    std::optional<Content> archive_;
};

/// A win64 product named "<sapCode> Product" that installs into "C:\Products\<sapCode>". Its base version is "1.0"
/// whatever its version, so a second version is an update of the first.
class Product {
public:
    explicit Product(const std::wstring& sapCode = L"DEMO", const std::wstring& version = L"1.0");

    /// A member of Application.json; dots in the name lead into objects.
    Product& set(std::wstring_view member, std::wstring_view text);

    /// Members of any kind. Objects are merged member by member; a null removes a member.
    Product& merge(std::string_view jsonObject);

    /// The package of that name, added if it is new. They install in the order in which they were added.
    Package& package(const std::wstring& name);

    /// The deployment type is "Deferred" or "OnDemand".
    Product& module(const std::wstring& id, const std::wstring& deploymentType,
                    const std::vector<std::wstring>& packages);

    /// By default deflate, and SHA-256 over 2 MiB segments.
    Product& compression(Compression compression);
    Product& validation(ValidationOptions options);

    /// Signs every archive with the tests' package key.
    Product& sign();

    /// A text member of the top level.
    std::wstring get(std::wstring_view member) const;

    /// Application.json without any archive being made: every package claims a size of 1000 bytes.
    std::string applicationJson() const;

    /// Application.json and "<package>.zip", straight in the folder, which is returned.
    std::wstring writeMedia(const std::wstring& folder) const;

    /// For a static server that shows `root` at `url` (without a closing slash). Application.json, "<package>.zip" and
    /// "<package>.xml", the validation data, go to sitePath(), so products and versions can share one root.
    /// Returns the folder that holds them.
    std::wstring writeSite(const std::wstring& root, const std::wstring& url) const;

    /// "/<sapCode>/<version>/<platform>".
    std::wstring sitePath() const;

private:
    std::wstring write(const std::wstring& folder, const std::optional<std::wstring>& url) const;
    Json::Value publish(const Package& package, const std::wstring& folder,
                        const std::optional<std::wstring>& url) const;

    /// With, for each package, the members that were worked out for it.
    std::string describe(Json::Value document, const std::function<Json::Value(const Package&)>& factsOf) const;

    Json::Value json_;
    std::deque<Package> packages_;
    Compression compression_ = Compression::Deflate;
    ValidationOptions validation_;
    bool signed_ = false;
};

} // namespace test
