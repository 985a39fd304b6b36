#include "jor/Updates.h"

#include "core/xml/XMLParser.h"
#include "db/FelkoDBHelper.h"

#include <algorithm>

namespace {

std::wstring element(std::wstring_view name, std::wstring_view content)
{
    return concat(L"<", name, L">", content, L"</", name, L">");
}

std::wstring fieldsOf(const ProductLine& line, const Build& build, bool toBeInstalled)
{
    const std::pair<std::wstring_view, std::wstring_view> fields[] = {
        {L"name", build.name},
        {L"sapCode", line.sapCode},
        {L"platform", line.platform},
        {L"tirskVersion", build.version},
        {L"buildVersion", build.buildVersion},
        {L"buildGuid", build.buildGuid},
        {L"baseVersion", line.baseVersion},
        {L"toBeInstalled", toBeInstalled ? L"true" : L"false"},
    };
    std::wstring xml;
    for (const auto& [name, value] : fields)
        xml += element(name, escapeXML(value));
    return xml;
}

/// Only its version and its build version are known.
std::optional<Build> installedBuildOf(FelkoDBHelper& db, const ProductLine& line)
{
    const auto read = [&](const std::wstring& version, LumProductMetaKey key) {
        const auto value = db.getProductMetaInfo({line.sapCode, version, line.platform}, key);
        db.throwIfFailed();
        return value.value_or(L"");
    };

    const std::wstring version = read(line.baseVersion, LumProductMetaKey::LatestInstalledVersion);
    if (version.empty() || !countsAsInstalled(db.getProductInstallStatus({line.sapCode, version, line.platform})))
        return std::nullopt;
    return Build{.version = version, .buildVersion = read(version, LumProductMetaKey::BuildVersion)};
}

/// A driver XML has one flat list, so the dependencies of dependencies join it.
std::wstring listDependencies(FelkoDBHelper& db, const Catalogue& catalogue, const ProductLine& product)
{
    std::wstring xml;
    std::vector<ProductLine> lines = {product};
    for (std::size_t next = 0; next < lines.size(); ++next) {
        const auto found = catalogue.newestBuilds().find(lines[next]);
        if (found == catalogue.newestBuilds().end()) {
            kJorLog.warn(L"The catalogue has no build of %s %s for %s, which %s depends on", lines[next].sapCode,
                         lines[next].baseVersion, lines[next].platform, product.sapCode);
            continue;
        }

        const auto& [line, build] = *found;
        if (line != product) {
            const std::optional<Build> installed = installedBuildOf(db, line);
            xml += element(L"dependency", fieldsOf(line, build, !installed || build.isNewerThan(*installed)));
        }
        for (const ProductLine& dependency : build.dependencies) {
            if (std::ranges::find(lines, dependency) == lines.end())
                lines.push_back(dependency);
        }
    }
    return element(L"dependencies", xml);
}

} // namespace

std::wstring listUpdates(const Catalogue& catalogue)
{
    FelkoDBHelper db(LumOpenMode::Read);
    std::wstring xml;
    for (const auto& [line, build] : catalogue.newestBuilds()) {
        if (const std::optional<Build> installed = installedBuildOf(db, line);
            installed && build.isNewerThan(*installed))
            xml += element(L"product", fieldsOf(line, build, true) + listDependencies(db, catalogue, line));
    }
    return element(L"products", xml);
}
