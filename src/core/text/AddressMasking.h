#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The text with the user part of every address in it ("http://ann:secret@host/") replaced by "****", as in
/// "http://****@host/". Empty when the text holds none, so that the usual case copies nothing.
std::optional<std::wstring> maskAddressUsers(std::wstring_view text);

/// The text itself when it holds no user part.
std::wstring withAddressUsersMasked(std::wstring_view text);
