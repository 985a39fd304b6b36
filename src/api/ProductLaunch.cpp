#include "api/ProductLaunch.h"

#include "catalogue/status/InstallStatus.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/tokens/LaunchPathTokens.h"
#include "platform/uwp/FelkoUWPHelper.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoSession"};

ProductId findInstalledProduct(FelkoDBHelper& db, const RequestedProductInfo& wanted)
{
    const std::optional<ProductId> product = findRecordedProduct(db, wanted);
    if (product && db.getProductInstallStatus(*product, InstallFolderCheck::Skipped) == ProductStatus::Installed)
        return *product;
    db.throwIfFailed();
    kLog.error(L"Specified product cannot be launched as it is not installed on machine");
    throw JV::CException(Status::ProductNotInstalled);
}

/// The description of the product's app package, or nothing for a product that is installed as files.
std::optional<std::wstring> findAppPackage(FelkoDBHelper& db, const ProductId& product)
{
    if (readProductMeta(db, product, L"isUWPProduct") != L"true")
        return std::nullopt;

    const FelkoUWPHelper helper(FelkoUWPHelper::Mode::HelperProgram);
    std::wstring packageXml = getProductUwpInfoXml(db, product);
    if (!helper.isPackageInstalledForCurrentUser(packageXml)) {
        kLog.error(L"Specified uwp product cannot be launched as it is not installed on machine");
        throw JV::CException(Status::ProductNotInstalled);
    }
    return packageXml;
}

std::wstring launchUriOf(const std::wstring& packageXml)
{
    XMLParser package;
    std::wstring uri;
    if (package.initWithXMLString(packageXml))
        package.stringValueForXQuery(L"/AddUWPAppx/LaunchURI", uri);
    if (uri.empty())
        kLog.warn(L"launchURI not provided at product launch");
    return uri;
}

std::wstring programOf(FelkoDBHelper& db, const ProductId& product)
{
    std::wstring path = readProductMeta(db, product, productMetaKeyText(LumProductMetaKey::AppLaunch)).value_or(L"");
    if (path.empty()) {
        kLog.warn(L"App launch path is not available for specified product");
        return path;
    }

    JVProperty folders;
    folders.makeCaseInsensitive();
    folders.setProperty(L"InstallDir", db.getProductInstallDir(product));
    db.throwIfFailed();
    folders.expandTokens(path);
    // Every product, a 32-bit one too, is installed under the native folders.
    return expandPathTokens(path).value_or(path);
}

void launchAppPackage(const std::wstring& packageXml)
{
    if (FelkoUWPHelper(FelkoUWPHelper::Mode::HelperProgram).launchPackage(packageXml))
        return;
    kLog.error(L"Failed to launch uwp app using xml");
    throw JV::CException(Status::Unexpected);
}

void launchProgram(const std::wstring& program, const JVProperty& settings)
{
    if (program.empty())
        throw JV::CException(Status::Unexpected);
    if (!FileUtils::PathExists(program)) {
        kLog.error(L"Failed to launch from path '%s' as path does not exist", program);
        throw JV::CException(Status::LaunchPathMissing);
    }

    const ProcessUtils::Arguments arguments = splitString(settings.getProperty(L"commandLineArgument"), L";");
    // Clients hand over pieces that they quoted themselves, and empty ones between their semicolons.
    constexpr LaunchOptions kOptions{.allowSetForeground = true, .quoting = ArgumentQuoting::KeepQuoted};
    if (settings.getProperty(L"LaunchInSameUserContext") != L"true") {
        const LaunchResult asUser = ProcessUtils::LaunchProcessDeElevated(program, arguments, kOptions);
        if (asUser)
            return;
        kLog.error(L"Failed to launch appdelevated from path '%s' with error code '%d' (trying without de-elevation)",
                   program, asUser.lastError);
    }
    if (const LaunchResult direct = ProcessUtils::LaunchProcess(program, arguments, kOptions); !direct) {
        kLog.error(L"Failed to launch app from path '%s' with error code '%d'", program, direct.lastError);
        throw JV::CException(Status::LaunchFailed);
    }
}

} // namespace

void launchProduct(FelkoProductRequest query)
{
    query.validateQueryRequest();
    FelkoDBHelper db(LumOpenMode::Read);
    const ProductId product = findInstalledProduct(db, query.driver);
    if (const auto packageXml = findAppPackage(db, product))
        launchAppPackage(*packageXml);
    else
        launchProgram(programOf(db, product), query.settings);
}

std::wstring getProductLaunchPath(FelkoProductRequest query)
{
    query.validateQueryRequest();
    FelkoDBHelper db(LumOpenMode::Read);
    const ProductId product = findInstalledProduct(db, query.driver);
    const auto packageXml = findAppPackage(db, product);
    return packageXml ? launchUriOf(*packageXml) : programOf(db, product);
}
