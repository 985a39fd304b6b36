#pragma once

#include "core/xml/XMLNode.h"

#include <cstdint>
#include <map>
#include <string>

namespace zerva::PackageDownloadManager {

class AssetBase;

enum class ActionResult : std::uint32_t { Done = 0, NotFinished = 1, Failed = 2 };

/// Something that a download manifest wants done with an asset once it is on disk.
class ActionBase {
public:
    virtual ~ActionBase() = default;

    /// From an <action> element. A refusal is logged.
    bool initialize(const XMLNode& element);

    virtual ActionResult execute(AssetBase& asset) = 0;

    std::uint32_t getSequenceNumber() const noexcept { return sequenceNumber_; }
    const std::map<std::wstring, std::wstring>& data() const noexcept { return data_; }

private:
    std::uint32_t sequenceNumber_ = 0;
    std::map<std::wstring, std::wstring> data_;
};

} // namespace zerva::PackageDownloadManager
