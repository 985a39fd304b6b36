#include "api/ProductLists.h"

#include "api/ExportFrame.h"
#include "catalogue/status/InstallStatus.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoSession"};

bool isInstalledForCaller(const ProductId& product)
{
    FelkoProductRequest query{
        .driver = {.sapCode = product.sapCode, .version = product.version, .platform = product.platform}};
    query.settings.setProperty(L"CheckInSameUserContext", L"true");
    return getProductInstallStatus(std::move(query));
}

std::wstring readMeta(FelkoDBHelper& db, const ProductId& product, std::wstring_view key)
{
    return readProductMeta(db, product, key).value_or(L"");
}

void describeProduct(XMLParser& list, FelkoDBHelper& db, const ProductId& product)
{
    using enum LumProductMetaKey;
    const XMLNode info = list.addChildToNode(L"ProductInfo", L"", list.getRootNode());
    list.addChildToNode(L"SAPCode", product.sapCode, info);
    list.addChildToNode(L"TirskVersion", product.version, info);
    list.addChildToNode(L"Platform", product.platform, info);
    list.addChildToNode(L"InstallLang", readMeta(db, product, productMetaKeyText(InstallLang)), info);
    list.addChildToNode(L"DisplayName", readMeta(db, product, productMetaKeyText(Name)), info);
    list.addChildToNode(L"BuildVersion", readMeta(db, product, productMetaKeyText(BuildVersion)), info);

    const XMLNode modules = list.addChildToNode(L"Modules", L"", info);
    for (const std::wstring& id : splitString(readMeta(db, product, L"modules"), L","))
        list.addChildToNode(L"Id", id, list.addChildToNode(L"Module", L"", modules));
}

std::wstring describeReferences(const std::vector<ProductId>& products)
{
    XMLParser list;
    list.initWithXMLString(L"<ProductInfo></ProductInfo>");
    for (const ProductId& product : products) {
        const XMLNode entry = list.addChildToNode(L"Product", L"", list.getRootNode());
        list.addChildToNode(L"SAPCode", product.sapCode, entry);
        list.addChildToNode(L"version", product.version, entry);
        list.addChildToNode(L"platform", product.platform, entry);
    }
    return list.getXMLString().value();
}

} // namespace

std::wstring getInstalledProductsList(ProductListScope scope)
{
    FelkoDBHelper db(LumOpenMode::Read);
    const std::vector<ProductId> products = db.getInstalledProductList(scope);
    db.throwIfFailed();

    XMLParser list;
    list.initWithXMLString(L"<ProductsInfo></ProductsInfo>");
    for (const ProductId& product : products) {
        if (isInstalledForCaller(product))
            describeProduct(list, db, product);
    }
    return list.getXMLString().value();
}

ProductReferences getProductReferenceInfo(std::wstring_view driverXml)
{
    FelkoDBHelper db(LumOpenMode::Read);
    auto query = FelkoProductRequest::parseDriverXml(driverXml);
    query.validateRequest();
    if (!getProductInstallStatus(query)) {
        kLog.error(L"The product is not installed for the specified driver XML: %s", redactRequestForLog(driverXml));
        throw JV::CException(Status::ProductNotInstalled);
    }

    // A dependency is referred to by its base version, so that its updates keep the references.
    const RequestedProductInfo& wanted = query.driver;
    const std::wstring baseVersion = wanted.baseVersion.empty()
                                         ? readMeta(db, {wanted.sapCode, wanted.version, wanted.platform},
                                                    productMetaKeyText(LumProductMetaKey::BaseVersion))
                                         : wanted.baseVersion;
    const std::vector<ProductId> referrers =
        db.getReferencingProductList({wanted.sapCode, baseVersion, wanted.platform});
    kLog.info(L"Number of references found is: %d", referrers.size());
    return {static_cast<std::uint32_t>(referrers.size()), describeReferences(referrers)};
}
