#include "api/ProductLaunch.h"
#include "db/FelkoDBHelper.h"
#include "support/Databases.h"
#include "support/Desktop.h"
#include "support/Failures.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

/// Each case begins without databases, since one of them damages its own.
class ProductLaunch : public testing::Test {
protected:
    ProductLaunch() { test::removeDatabases(); }

    static FelkoProductRequest recordProduct(const std::wstring& program)
    {
        const ProductId product{L"EDIT", L"1.0", L"win64"};
        FelkoDBHelper db(LumOpenMode::Write);
        db.setProductInstallStatus(product);
        db.setProductMetaInfo(product, LumProductMetaKey::AppLaunch, program);
        return {.driver = {.sapCode = product.sapCode, .version = product.version, .platform = product.platform}};
    }
};

} // namespace

TEST_F(ProductLaunch, AnUnreadableRecordIsNotTakenForAProductWithoutAProgram)
{
    const FelkoProductRequest query = recordProduct(L"C:\\editor.exe");
    ASSERT_EQ(getProductLaunchPath(query), L"C:\\editor.exe");

    test::RawDatabase().damageTable("product_installation_meta_info");
    EXPECT_EQ(test::statusOf([&] { getProductLaunchPath(query); }), Status::DatabaseError);
    EXPECT_EQ(test::statusOf([&] { launchProduct(query); }), Status::DatabaseError);
}

TEST_F(ProductLaunch, APieceThatTheClientQuotedGoesInAsItStandsAndAnEmptyOneAddsNothing)
{
    const test::TempFolder folder;
    const test::Recorder recorder;
    const std::wstring program = recorder.installAt(folder / L"My App\\app.exe");
    FelkoProductRequest query = recordProduct(program);
    query.settings.setProperty(L"commandLineArgument", LR"("C:\My Files\doc.txt";;a b;   ;x"y;)");

    for (const wchar_t* sameUser : {L"true", L""}) {
        query.settings.setProperty(L"LaunchInSameUserContext", sameUser);
        launchProduct(query);
        const test::ShellWindow shell;
        launchProduct(query);
    }

    const std::vector<test::RecordedCall> calls = recorder.waitForCalls(4);
    for (const test::RecordedCall& call : calls) {
        EXPECT_EQ(call.commandLine, L'"' + program + LR"(" "C:\My Files\doc.txt" "a b" "   " "x\"y")");
        EXPECT_THAT(call.arguments, ElementsAre(LR"(C:\My Files\doc.txt)", L"a b", L"   ", LR"(x"y)"));
    }
}
