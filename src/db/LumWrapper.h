#pragma once

#include "db/LumDBError.h"
#include "db/LumRecords.h"

#include <string>
#include <string_view>

/// Names an open connection to felko.db. A number is never given out twice.
enum class LumDBHandle : std::uint64_t { None = 0 };

/// Connections by handle. Any thread may call; one thread at a time uses a handle. A handle that is not open gives
/// UnknownHandle. Nothing here logs or throws. Most code wants FelkoDBHelper instead.
namespace LumWrapper {

class LumDBCommunicator;

/// Only Write creates a missing database or migrates an old one.
LumResult<LumDBHandle> openDB(LumOpenMode mode);
LumDBError closeDB(LumDBHandle handle);

/// Null for an unknown handle. Valid until the handle is closed.
LumDBCommunicator* getCommunicator(LumDBHandle handle);

LumDBError toLumDBError(int sqliteResult) noexcept;

/// The stored status, but NotFound with Missing also when nothing is at the recorded install folder.
LumResult<ProductStatus> isProductInstalled(LumDBHandle handle, const ProductRowKey& product);

LumResult<std::wstring> getProductMetaInfo(LumDBHandle handle, const ProductRowKey& product, LumProductMetaKey key);
LumResult<std::wstring> getProductMetaInfoForKey(LumDBHandle handle, const ProductRowKey& product,
                                                 std::wstring_view key);

/// The versions whose install folder exists and whose languages hold the filter's text, joined by ",".
LumResult<std::wstring> getInstalledProductVersions(LumDBHandle handle, const std::wstring& sapCode,
                                                    ProcessorFamily family, std::wstring_view languageFilter);

} // namespace LumWrapper
