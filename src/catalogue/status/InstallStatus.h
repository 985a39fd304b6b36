#pragma once

#include "catalogue/request/FelkoProductRequest.h"
#include "db/LumRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class FelkoDBHelper;

// What is installed on this machine. These need no session, and any thread may ask.

/// Whether the driver product is installed: recorded, with its folder or its app package present, and in the language
/// that the query names, if any. Throws Status::BadRequest, Status::DatabaseError, and std::exception when the helpers
/// for app packages are missing.
bool getProductInstallStatus(FelkoProductRequest query);

/// Fills the buffer with the driver product's installed versions, separated by commas. `size` counts characters, the
/// terminator too. When it is too small it is set to what is needed, and Status::BufferTooSmall is thrown.
void getProductInstalledVersions(const FelkoProductRequest& query, wchar_t* buffer, std::int32_t& size);

// These throw Status::DatabaseError: a database that cannot answer must not pass for one without the record.

std::optional<std::wstring> readProductMeta(FelkoDBHelper& db, const ProductId& product, std::wstring_view key);

/// A base version stands for the latest version that was installed under it, and for nothing when there is none.
std::optional<ProductId> findRecordedProduct(FelkoDBHelper& db, const RequestedProductInfo& requested);

/// The description of the app package that one of the product's packages installed, or an empty text.
std::wstring getProductUwpInfoXml(FelkoDBHelper& db, const ProductId& product);
