#pragma once

#include "core/text/StringUtils.h"
#include "core/xml/XMLNode.h"

#include <utility>

namespace zerva::PackageDownloadManager {

/// The leading digits of an element's text. 0, which no number of a manifest may be, when it has none that fit.
template <typename Number>
Number manifestNumberOf(const XMLNode& element)
{
    const std::int64_t number = StringUtils::DecimalToNumber(element.text());
    return std::in_range<Number>(number) ? static_cast<Number>(number) : 0;
}

} // namespace zerva::PackageDownloadManager
