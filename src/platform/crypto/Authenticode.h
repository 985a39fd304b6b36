#pragma once

#include <string>
#include <string_view>

/// The names of a program's signing certificate and of its issuers up to the root, separated by "{|}".
/// Empty unless the signature is intact and leads to a trusted root. Revocation is not checked.
std::wstring GetSignerNames(const std::wstring& file);

/// True when the first of the names is one of Settings::kPublisherNames, but for letter case, commas and full stops.
bool isExpectedPublisher(std::wstring_view signerNames);
