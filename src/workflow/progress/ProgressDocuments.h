#pragma once

#include "catalogue/run/ProgressMessage.h"
#include "core/JVProperty.h"

#include <string>

// The XML documents that travel in the message of a progress record.

/// The <errorData> of a task that failed.
std::wstring buildErrorData(const ProgressMessage& failure);

/// The message of a run's failure with what went wrong in its rollback: as one more element when it is XML.
std::wstring addRollbackError(const std::wstring& message, const std::wstring& error);

/// The <eventAttributes> of a soft dependency's task that failed or was passed over.
std::wstring buildSoftFailureEvent(const ProgressMessage& failure);

/// Posts an <eventAttributes> document with one element for each attribute.
void postAnalyticsEvent(ProgressSink& progress, const PropertyMap& attributes);
