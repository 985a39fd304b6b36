#include "jor/Catalogue.h"

#include "core/xml/XMLParser.h"

namespace {

bool isAmong(std::wstring_view platform, JorPlatforms platforms)
{
    return (platform == L"win32" && hasFlag(platforms, JorPlatforms::Win32)) ||
           (platform == L"win64" && hasFlag(platforms, JorPlatforms::Win64)) ||
           (platform == L"winarm64" && hasFlag(platforms, JorPlatforms::WinArm64));
}

ProductLine readLine(const XMLNode& element, const std::wstring& platform)
{
    return {element.child(L"sapCode").text(), element.child(L"baseVersion").text(), platform};
}

Build readBuild(const XMLNode& product, const XMLNode& platform, const std::wstring& platformId)
{
    Build build{.name = product.child(L"name").text(),
                .version = product.child(L"tirskVersion").text(),
                .buildVersion = platform.child(L"buildVersion").text(),
                .buildGuid = platform.child(L"buildGuid").text()};
    for (const XMLNode& dependency : platform.child(L"dependencies").childElements()) {
        const XMLNode ownPlatform = dependency.child(L"platform");
        build.dependencies.push_back(readLine(dependency, ownPlatform ? ownPlatform.text() : platformId));
    }
    return build;
}

} // namespace

bool Build::isNewerThan(const Build& other) const
{
    if (const auto order = parseVersionParts(version) <=> parseVersionParts(other.version); std::is_neq(order))
        return std::is_gt(order);
    return !other.buildVersion.empty() && parseVersionParts(buildVersion) > parseVersionParts(other.buildVersion);
}

bool Catalogue::add(std::wstring_view xml, JorPlatforms platforms)
{
    XMLParser parser;
    if (!parser.initWithXMLString(xml) || parser.getRootNode().name() != L"channels") {
        kJorLog.error(L"The text is no catalogue");
        return false;
    }

    for (const XMLNode& product : parser.getNodeListForXQuery(L"/channels/channel/products/product")) {
        for (const XMLNode& platform : product.child(L"platforms").childElements()) {
            const ProductLine line = readLine(product, platform.attribute(L"id").value_or(L""));
            const Build build = readBuild(product, platform, line.platform);
            if (!isAmong(line.platform, platforms))
                continue;
            if (line.sapCode.empty() || line.baseVersion.empty() || build.version.empty()) {
                kJorLog.warn(L"Passing over a product without a code, a version or a base version: '%s'", build.name);
                continue;
            }
            if (const auto [known, isFirst] = newestBuilds_.try_emplace(line, build);
                !isFirst && build.isNewerThan(known->second))
                known->second = build;
        }
    }
    return true;
}
