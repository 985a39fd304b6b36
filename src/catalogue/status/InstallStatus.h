#pragma once

#include "catalogue/request/FelkoProductRequest.h"
#include "db/LumRecords.h"

#include <cstdint>
#include <string>

class FelkoDBHelper;

// What is installed on this machine. These need no session, and any thread may ask.

/// Whether the driver product is installed: recorded, with its folder or its app package present, and in the language
/// that the query names, if any. Throws Status::BadRequest, Status::DatabaseError, and std::exception when the helpers
/// for app packages are missing.
bool getProductInstallStatus(FelkoProductRequest query);

/// Fills the buffer with the driver product's installed versions, separated by commas. `size` counts characters, the
/// terminator too. When it is too small it is set to what is needed, and Status::BufferTooSmall is thrown.
void getProductInstalledVersions(const FelkoProductRequest& query, wchar_t* buffer, std::int32_t& size);

/// The description of the app package that one of the product's packages installed, or an empty text.
std::wstring getProductUwpInfoXml(FelkoDBHelper& db, const ProductId& product);
