#include "db/LumSchema.h"

#include "db/SqliteConnection.h"

#include <algorithm>

namespace LumSchema {
namespace {

struct Column {
    std::string_view name;
    std::string_view type = "varchar(36)";
};

struct Table {
    std::string_view name;
    std::vector<Column> key;
    std::vector<Column> values = {};

    std::vector<Column> columns() const
    {
        std::vector<Column> all = key;
        all.insert(all.end(), values.begin(), values.end());
        return all;
    }
};

/// In the order of their creation.
std::vector<Table> tables()
{
    constexpr Column sapCode{kProduct.sapCode}, version{kProduct.version}, family{kProduct.family};
    constexpr Column package{kPackageName}, packageVersion{kPackageVersion};
    constexpr Column key{kKey, "TEXT"}, value{kValue, "TEXT"};
    return {
        {kProducts, {sapCode, version, family}, {{kStatus, "INT"}}},
        {kPackages, {sapCode, version, family, package, packageVersion}},
        {kProductMeta, {sapCode, version, family, key}, {value}},
        {kPackageMeta, {sapCode, version, family, package, packageVersion, key}, {value}},
        {kProductReferences,
         {sapCode, version, family, {kReferencing.sapCode}, {kReferencing.version}, {kReferencing.family}},
         {{kType, "varchar"}}},
        {kPackageReferences, {package, packageVersion, sapCode, version, family}, {{kType, "TEXT"}}},
        {kUserActions, {sapCode, version, family, {"Action", "TEXT"}, {"TimeOfAction", "TEXT"}}},
        {kMeta, {key}, {value}},
    };
}

Table tableNamed(std::string_view name)
{
    const std::vector<Table> all = tables();
    return *std::ranges::find(all, name, &Table::name);
}

template <typename... Texts>
std::string sql(const Texts&... texts)
{
    std::string statement;
    ((statement += texts), ...);
    return statement;
}

std::string createTable(const Table& table, std::string_view name)
{
    std::vector<std::string> definitions, keyNames;
    for (const Column& column : table.columns())
        definitions.push_back(sql(column.name, " ", column.type));
    for (const Column& column : table.key)
        keyNames.emplace_back(column.name);
    return sql("CREATE TABLE ", name, " (", sqlList(definitions), ", CONSTRAINT pk PRIMARY KEY (", sqlList(keyNames),
               "))");
}

/// SQLite cannot change a primary key, so the table is built anew. All that version 1 recorded was 64-bit.
void addFamilyColumns(const Table& table, Statements& statements)
{
    std::vector<std::string_view> oldColumns, familyColumns;
    for (const Column& column : table.columns())
        (column.name.ends_with(kProduct.family) ? familyColumns : oldColumns).push_back(column.name);

    const std::string newName = sql(table.name, "_new");
    const std::string copied = sqlList(oldColumns);
    statements.push_back(createTable(table, newName));
    statements.push_back(sql("INSERT INTO ", newName, " (", copied, ") SELECT ", copied, " FROM ", table.name));
    for (const std::string_view column : familyColumns)
        statements.push_back(sql("UPDATE ", newName, " SET ", column, " = '64Bit'"));
    statements.push_back(sql("DROP TABLE ", table.name));
    statements.push_back(sql("ALTER TABLE ", newName, " RENAME TO ", table.name));
}

} // namespace

Statements createAllTables()
{
    Statements statements;
    for (const Table& table : tables())
        statements.push_back(createTable(table, table.name));
    return statements;
}

std::string createMetaTable()
{
    return createTable(tableNamed(kMeta), kMeta);
}

Statements migrateFromVersion1()
{
    // No "IF EXISTS": failing here is what stops a current database that has lost its version from being migrated
    // again, which would turn all its rows into 64-bit ones.
    Statements statements{
        "DROP INDEX PackageInstallationInfo_index_all",
        "DROP INDEX PackageInstallationMetaInfo_index_all",
        "DROP INDEX ProductInstallationInfo_index_all",
        "DROP INDEX ProductInstallationMetaInfo_index_all",
    };
    for (const std::string_view name : kDataTables)
        addFamilyColumns(tableNamed(name), statements);
    return statements;
}

} // namespace LumSchema
