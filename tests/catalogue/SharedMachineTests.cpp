#include "catalogue/coexistence/ProductLock.h"
#include "catalogue/coexistence/ReferenceFiles.h"
#include "core/Settings.h"
#include "support/DatabaseTest.h"

namespace {

using enum LumOpenMode;
using testing::Pair;

TEST(ProductLock, IsTriedOnceUnderTheProductsName)
{
    const test::LogCapture log;
    const auto isVisible = [](const wchar_t* sapCode) {
        const std::wstring name = concat(L"Global\\", Settings::kProductLockDigits, L"_", sapCode);
        return static_cast<bool>(UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())));
    };

    ProductLock holder, rival;
    holder.acquire(L"APP");
    EXPECT_TRUE(isVisible(L"APP"));
    EXPECT_FALSE(isVisible(L"LIB"));

    rival.acquire(L"APP");
    rival.release();
    EXPECT_EQ(log.find(L"Unable to acquire product specific lock for SAPCode: APP").value().level, LogLevel::Warn);
    EXPECT_FALSE(log.has(L"Released"));
    EXPECT_TRUE(isVisible(L"APP"));

    holder.release();
    EXPECT_TRUE(log.has(L"Released product specific lock for SAPCode: APP"));
    EXPECT_FALSE(isVisible(L"APP"));
}

class ReferenceFiles : public DatabaseTest {
protected:
    ReferenceFiles() { test::removeTree(maker); }

    int countFolders() const { return test::exists(maker + L"\\" + desktop) + test::exists(maker + L"\\" + manager); }

    const std::wstring maker = test::makerCommonFolder();
    const std::wstring desktop = L"PMWRefs\\Qesh.pmwref";
    const std::wstring manager = L"ZervaApplicationManager\\KivRefs\\Qesh.kivref";
};

TEST_F(ReferenceFiles, AreCreatedWhereMissing)
{
    test::writeFile(maker + L"\\" + desktop + L"\\RefCount.txt", "theirs");
    createReferenceFiles();
    EXPECT_THAT(test::readTree(maker), ElementsAre(Pair(desktop + L"\\RefCount.txt", "theirs"),
                                                   Pair(manager + L"\\RefCount.txt", "QESHREF Count")));

    test::removeTree(maker);
    test::writeFile(maker + L"\\PMWRefs");
    createReferenceFiles();
    EXPECT_TRUE(log.has(L"Failed to create ref counting folder"));
    EXPECT_EQ(countFolders(), 0);
}

TEST_F(ReferenceFiles, StayWhileANonFamilyProductIsInstalledInItsOwnRight)
{
    const ProductId outsider{L"OUT", L"1", L"win32"};
    createReferenceFiles();
    FelkoDBHelper db(Write);
    db.setProductInstallStatus(app);
    db.setProductInstallStatus(outsider);
    db.setProductMetaInfoForKey(outsider, L"isNonVyProduct", L"true");
    removeReferenceFiles(db);
    EXPECT_EQ(countFolders(), 2);

    db.setProductDependencyInfo(app, outsider);
    removeReferenceFiles(db);
    EXPECT_EQ(countFolders(), 0);

    createReferenceFiles();
    db.deleteProductRecords(app);
    db.deleteProductRecords(outsider);
    removeReferenceFiles(db);
    EXPECT_EQ(countFolders(), 0);
}

TEST_F(ReferenceFiles, StayWhenTheDatabaseCannotTell)
{
    createReferenceFiles();
    for (const char* table : {"product_installation_info", "product_installation_meta_info"}) {
        test::removeDatabases();
        FelkoDBHelper(Write).setProductInstallStatus(app);
        RawDatabase().damageTable(table);

        FelkoDBHelper db(Read);
        removeReferenceFiles(db);
        EXPECT_EQ(countFolders(), 2) << table;
    }
}

} // namespace
