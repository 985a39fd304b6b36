#pragma once

#include "core/JVProperty.h"
#include "platform/tokens/PathTokens.h"

#include <string_view>

// One property for each path token, so that a property bag can expand it. A property that is there is never replaced.

/// False when the folder cannot be found. The property then holds JVProperty::kErrorValue, which fails its users.
bool resolveFolderProperty(JVProperty& bag, std::wstring_view name, FolderView view);

/// The system's and the user's folders.
void registerFolderProperties(JVProperty& bag, FolderView view);

/// Those, the maker's folders, and English as "installLanguage" when the bag names none.
void registerPathTokenProperties(JVProperty& bag, FolderView view);

/// The two desktops and the language stay.
void removePathTokenProperties(JVProperty& bag);

/// True for the name, in any letter case, of a folder property that those register.
bool isFolderPropertyName(std::wstring_view name);

/// True when the text, already in lower case, is nothing but the token of a whole well-known folder.
bool isKnownFolderToken(std::wstring_view lowerCaseText);
