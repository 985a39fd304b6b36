#pragma once

#include "core/log/LogChannel.h"

inline constexpr LogChannel kGeneratorLog{L"Felko", L"CommandGenerator"};
