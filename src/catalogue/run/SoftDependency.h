#pragma once

#include "core/Status.h"

namespace FelkoHelperUtils {

/// True for a failure that ends the whole run even when it is only a soft dependency's.
bool shouldHardFailSoftDependency(Status failure);

} // namespace FelkoHelperUtils
