#pragma once

#include "support/ChildProcess.h"
#include "workflow/WorkflowTest.h"

#include <map>
#include <string>

namespace soak {

/// Two builds of one product from media folders: 2.0 replaces "Core" and "Data", keeps the shared "Kept", adds "Added",
/// and brings the dependency "LIB". What each leaves on the machine is learnt first, from runs that nobody disturbs.
class TwoBuilds : public WorkflowTest {
protected:
    TwoBuilds()
    {
        library.package(L"Library").file(L"lib/library.dll", "library");
        first.package(L"Core").file(L"bin/app.exe", "one").file(L"old.txt", "old").commands(setValue(L"Old", L"1"));
        second.package(L"Core").file(L"bin/app.exe", "two").file(L"new.txt", "new").commands(setValue(L"New", L"2"));
        // The same package in both: a run that does not know what is installed unpacks it again.
        for (Product* build : {&first, &second})
            build->package(L"Kept")
                .set(L"IsShared", L"true")
                .set(L"PackageVersion", L"1.0")
                .file(L"kept/data.txt", "kept");
        first.package(L"Data").file(L"data/big.bin", test::Content::generated(3'000'000, 1));
        second.package(L"Data").file(L"data/big.bin", test::Content::generated(3'000'000, 2));
        second.package(L"Added").file(L"added/more.bin", test::Content::generated(1'000'000, 3));

        Product failing = second;
        failing.package(L"Added").commands(failingCommand());

        firstRequest.emplace(onMedia(first));
        const Driver dependency = onMedia(library);
        firstWithDependency.emplace(onMedia(first).dependency(dependency));
        secondRequest.emplace(onMedia(second).dependency(dependency).rollback());
        secondWithoutRollback.emplace(onMedia(second).dependency(dependency));
        failingSecondRequest.emplace(onMedia(failing).dependency(dependency).rollback());
        learnTheWholeBuilds();
    }

    /// Runs the example client on the request and kills it after that time, finished or not. The database must be whole
    /// after any kill.
    void runAndKillAfter(const wchar_t* operation, const Driver& request, std::chrono::milliseconds time)
    {
        const std::wstring requestFile = test::writeFile(temp / L"request.xml", toUTF8String(request.xml()));
        test::ChildProcess client(test::builtFile(L"felko-client.exe"), concat(operation, L" \"", requestFile, L"\""));
        Sleep(static_cast<DWORD>(time.count()));
        client.kill();
        // As a client that starts again would, with a session of its own, which writes its markers over these.
        test::removeTree(test::makerCommonFolder() + L"\\Installers\\FelkoSession");
        newSession();
        expectAWholeDatabase();
    }

    static void expectAWholeDatabase()
    {
        if (test::exists(test::databasePath())) {
            EXPECT_THAT(test::RawDatabase()("PRAGMA integrity_check"), ElementsAre("ok"));
        }
    }

    /// Each file's size and a digest of its bytes, so that a difference reads in a line.
    static std::map<std::wstring, std::string> summaryOf(const FileTree& files)
    {
        std::map<std::wstring, std::string> summary;
        for (const auto& [path, bytes] : files)
            summary[path] =
                std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
        return summary;
    }

    Product first{L"SOAK", L"1.0"};
    Product second{L"SOAK", L"2.0"};
    Product library{L"LIB", L"1.0"};
    std::optional<Driver> firstRequest;
    std::optional<Driver> firstWithDependency; ///< Brings "LIB", which nothing on the machine has before.
    std::optional<Driver> secondRequest;
    std::optional<Driver> secondWithoutRollback;
    std::optional<Driver> failingSecondRequest; ///< Its last package fails, and the update is rolled back.
    FileTree firstFiles;
    FileTree secondFiles;
    FileTree libraryFiles;
    std::vector<std::string> firstMachine;

private:
    /// The files of the second build are those of an update, which keeps a package that did not change.
    void learnTheWholeBuilds()
    {
        ASSERT_EQ(install(*firstRequest), "completed");
        firstFiles = filesOf(first);
        firstMachine = machine();
        ASSERT_EQ(update(*secondRequest), "completed");
        secondFiles = filesOf(second);
        libraryFiles = filesOf(library);
        ASSERT_EQ(uninstall(second), "completed");
        ASSERT_THAT(machine(), IsEmpty());
    }
};

} // namespace soak
