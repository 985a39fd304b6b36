#include "api/ProductLaunch.h"
#include "db/FelkoDBHelper.h"
#include "support/Databases.h"
#include "support/Failures.h"

#include <gtest/gtest.h>

TEST(ProductLaunch, AnUnreadableRecordIsNotTakenForAProductWithoutAProgram)
{
    const ProductId product{L"EDIT", L"1.0", L"win64"};
    {
        FelkoDBHelper db(LumOpenMode::Write);
        db.setProductInstallStatus(product);
        db.setProductMetaInfo(product, LumProductMetaKey::AppLaunch, L"C:\\editor.exe");
    }
    const FelkoProductRequest query{
        .driver = {.sapCode = product.sapCode, .version = product.version, .platform = product.platform}};
    ASSERT_EQ(getProductLaunchPath(query), L"C:\\editor.exe");

    test::RawDatabase().damageTable("product_installation_meta_info");
    EXPECT_EQ(test::statusOf([&] { getProductLaunchPath(query); }), Status::DatabaseError);
    EXPECT_EQ(test::statusOf([&] { launchProduct(query); }), Status::DatabaseError);
}
