// How the generation of an install's commands grows with the package. Ten times the files and assets may take at most
// twelve times as long; the exit code says whether they did.

#include "commands/CommandGenerator.h"
#include "core/text/StringUtils.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/TempFiles.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;
using StringUtils::FormatString;

constexpr int kFilesPerAsset = 10;
constexpr int kRounds = 9;
constexpr double kGreatestRatio = 12;

/// An extracted package in which every asset is a folder.
class Package {
public:
    explicit Package(int assetCount) : assetCount_(assetCount)
    {
        std::wstring assets;
        for (int asset = 0; asset < assetCount; ++asset) {
            const std::wstring name = FormatString(L"group%d\\asset%d", asset / 50, asset);
            assets += FormatString(L"<Asset source='[StagingFolder]\\%s' target='[INSTALLDIR]\\%s'/>", name, name);
            extract(L"Pkg\\" + name);
        }
        FileUtils::CreateFileWithContentAtPath(manifest_, L"<Package><Assets>" + assets + L"</Assets></Package>");
        properties_.setProperties({{L"SourceFolder", folder_},
                                   {L"StagingFolder", folder_ + L"\\Pkg"},
                                   {L"INSTALLDIR", folder_ + L"\\Installed"}});
    }

    ~Package() { FileUtils::DeleteDirectory(folder_, {.recursive = true}); }

    Milliseconds generate() const
    {
        InstalledPaths paths = archiveEntries_;
        AssetPathIndex index{paths};
        CommandList commands;

        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = generateCommands(manifest_, properties_, commands, &index);
        const Milliseconds taken = std::chrono::steady_clock::now() - start;

        if (failed(result) || std::ssize(commands) != assetCount_ || !paths.begin()->target.starts_with(L'['))
            throw std::runtime_error("the generation went wrong");
        return taken;
    }

private:
    void extract(const std::wstring& assetFolder)
    {
        FileUtils::CreateDirectoryAtPath(FileUtils::JoinPath(folder_, assetFolder));
        for (int file = 0; file < kFilesPerAsset; ++file) {
            // A new folder is moved whole, so its files need to be in the archive's list but not on the disk.
            addInstalledPath(archiveEntries_, FormatString(L"%s\\file%d.dat", assetFolder, file), false);
        }
    }

    const int assetCount_;
    const std::wstring folder_ = FelkoHelperUtils::getTempFilePath();
    const std::wstring manifest_ = folder_ + L"\\Pkg.lumx";
    InstalledPaths archiveEntries_;
    JVProperty properties_;
};

} // namespace

int wmain()
{
    const Package small(200);
    const Package large(2000);

    // In turns, and the best of each, so that a busy machine weighs on both alike.
    Milliseconds smallTime = Milliseconds::max();
    Milliseconds largeTime = Milliseconds::max();
    for (int round = 0; round < kRounds; ++round) {
        smallTime = std::min(smallTime, small.generate());
        largeTime = std::min(largeTime, large.generate());
    }

    const double ratio = largeTime / smallTime;
    std::printf(" 2,000 files over   200 assets: %7.1f ms\n", smallTime.count());
    std::printf("20,000 files over 2,000 assets: %7.1f ms\n", largeTime.count());
    std::printf("ratio %.1f (at most %.0f)\n", ratio, kGreatestRatio);
    return ratio <= kGreatestRatio ? 0 : 1;
}
