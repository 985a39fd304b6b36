#include "platform/process/FileHolders.h"

#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/HandleScan.h"
#include "platform/process/ProcessAccess.h"

namespace {

void addHolder(FileHolders& holders, const std::wstring& file, const UniqueHandle& process)
{
    if (const auto program = imagePathOf(process))
        holders.emplace(file, FileUtils::GetFileName(*program));
}

void addModuleHolders(FileHolders& holders, const std::wstring& target)
{
    for (const ProcessEntry& entry : listProcesses()) {
        const UniqueHandle process = openProcess(entry.id, kInspectProcess);
        for (const std::wstring& path : modulePathsOf(process)) {
            const std::wstring module = toLowerAscii(path);
            if (module == target)
                addHolder(holders, FileUtils::GetFileName(module), process);
            else if (const std::size_t at = module.find(target); at != module.npos)
                addHolder(holders, module.substr(at + target.size()), process);
        }
    }
}

} // namespace

std::optional<FileHolders> ProcessUtils::GetProcessesUsingPath(const std::wstring& path)
{
    auto handles = listOpenHandles();
    if (!handles)
        return std::nullopt;

    FileHolders holders;
    for (const OpenFileName& file : lookUpHandles(std::move(*handles))) {
        if (startsWithNoCase(file.path, path))
            addHolder(holders, file.path, openProcess(file.processId, kInspectProcess));
    }
    addModuleHolders(holders, toLowerAscii(path));
    return holders;
}
