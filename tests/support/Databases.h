#pragma once

#include "core/Handles.h"
#include "core/text/Strings.h"
#include "support/TestFiles.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

// The databases as another program sees them, without the code under test. For tests that link the database layer.
namespace test {

inline std::wstring commonFilesFolder()
{
    wchar_t commonFiles[MAX_PATH]{};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMONX86, nullptr, SHGFP_TYPE_CURRENT, commonFiles);
    return commonFiles;
}

inline std::wstring makerCommonFolder()
{
    return commonFilesFolder() + L"\\Zerva";
}

inline std::wstring databasePath(std::wstring_view name = L"felko.db")
{
    return concat(makerCommonFolder(), L"\\caps\\", name);
}

inline void removeDatabases()
{
    removeTree(makerCommonFolder() + L"\\caps");
}

/// For as long as it lives, the 32-bit common files folder is gone, so that the shell cannot name it.
class UnknownCommonFiles {
public:
    UnknownCommonFiles() { MoveFileW(folder_.c_str(), aside_.c_str()); }
    UnknownCommonFiles(const UnknownCommonFiles&) = delete;
    UnknownCommonFiles& operator=(const UnknownCommonFiles&) = delete;
    ~UnknownCommonFiles() { MoveFileW(aside_.c_str(), folder_.c_str()); }

private:
    const std::wstring folder_ = commonFilesFolder();
    const std::wstring aside_ = folder_ + L".aside";
};

/// Creates the file and its folder when they are missing. A statement that fails throws.
class RawDatabase {
public:
    explicit RawDatabase(const std::wstring& path = databasePath())
    {
        makeFolder(path.substr(0, path.rfind(L'\\')));
        sqlite3_open(toUTF8String(path).c_str(), database_.put());
    }

    /// Any number of statements. Each row comes back with its columns joined by "|".
    std::vector<std::string> operator()(const std::string& sql) const
    {
        std::vector<std::string> rows;
        const auto collect = [](void* list, int count, char** columns, char**) {
            std::string& row = static_cast<std::vector<std::string>*>(list)->emplace_back();
            for (int i = 0; i < count; ++i)
                row.append(i == 0 ? "" : "|").append(columns[i] ? columns[i] : "NULL");
            return 0;
        };
        if (sqlite3_exec(database_.get(), sql.c_str(), collect, &rows, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(database_.get()));
        return rows;
    }

    /// Overwrites the first page of the table and of its indexes, so that the file opens but the table cannot be read.
    void damageTable(const std::string& table) const
    {
        const int pageSize = std::stoi((*this)("PRAGMA page_size").at(0));
        const std::string noise(pageSize, '\xff');
        sqlite3_file* file = nullptr;
        sqlite3_file_control(database_.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
        for (const std::string& page :
             (*this)("SELECT rootpage FROM sqlite_master WHERE rootpage AND tbl_name = '" + table + "'"))
            file->pMethods->xWrite(file, noise.data(), pageSize, (std::stoll(page) - 1) * pageSize);
    }

private:
    UniqueResource<sqlite3*, sqlite3_close> database_;
};

} // namespace test
