// Usage: make-sample FOLDER URL
//
// Publishes two versions of a small product in FOLDER\site, for a server that shows it at URL, and writes the requests
// of the demo beside it.

#include "core/text/Strings.h"
#include "support/TestFiles.h"
#include "support/product/Driver.h"

#include <cstdio>

namespace {

test::Product makeHello(const std::wstring& version)
{
    constexpr std::uint64_t kArtworkSize = 24 * 1024 * 1024;

    test::Product hello(L"HELLO", version);
    hello.set(L"Name", L"Hello").set(L"AppLaunch", L"[InstallDir]\\hello.exe");
    hello.package(L"Program")
        .set(L"PackageVersion", version)
        .file(L"hello.exe", test::Content::ofFile(test::builtFile(L"hello.exe")))
        .file(L"version.txt", toUTF8String(version));
    hello.package(L"Artwork")
        .set(L"PackageVersion", L"1.0")
        .file(L"artwork/splash.bin", test::Content::generated(kArtworkSize));
    return hello;
}

void makeSample(const std::wstring& folder, const std::wstring& url)
{
    const test::Product first = makeHello(L"1.0");
    const test::Product second = makeHello(L"1.1");
    first.writeSite(folder + L"\\site", url);
    second.writeSite(folder + L"\\site", url);

    const auto writeRequest = [&](std::wstring_view name, const test::Driver& request) {
        test::writeFile(concat(folder, L"\\", name, L".xml"), toUTF8String(request.xml()));
    };
    const std::wstring media = test::makeFolder(folder + L"\\media");
    writeRequest(L"install", test::Driver(first).site(url).installDir(L"C:\\Program Files").overlappedExtraction());
    writeRequest(L"launch", test::Driver(first)
                                .field(L"TirskVersion", L"")
                                .field(L"BaseVersion", L"1.0")
                                .setting(L"commandLineArgument", folder + L"\\greeting.txt"));
    writeRequest(L"download", test::Driver(second).site(url).media(media).fastDownload());
    writeRequest(L"update", test::Driver(second).media(media).rollback());
    writeRequest(L"uninstall", test::Driver(second));
}

} // namespace

int wmain(int argc, wchar_t** argv)
try {
    if (argc != 3)
        return 2;
    makeSample(argv[1], argv[2]);
    return 0;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
}
