#pragma once

/// False only when the administrator's preferences file suppresses updates.
bool areUpdatesEnabled();
