#pragma once

#include "jor/Catalogue.h"

#include <string>

/// The "products" XML of the builds that are newer than the installed one of their line, each with all that it depends
/// on. Throws JV::CException when the product database cannot be read.
std::wstring listUpdates(const Catalogue& catalogue);
