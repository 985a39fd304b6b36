#pragma once

#include "catalogue/metadata/PackageInfo.h"
#include "catalogue/product/PackageCommands.h"
#include "core/log/LogChannel.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

// The manifests that an install leaves behind, from which the package is later removed or repaired.

/// Creates the folder. Empty when there is none to be had.
std::wstring storedManifestPath(const PackageInfo& package, StoredManifestKind kind);

/// Writes the elements, leaving out any that is not XML, and records the file and its digests in the package. An
/// uninstall manifest also gets a deletion for each of the package's installed paths. The file is replaced whole, and
/// only once `beforeReplacing` has returned, with the package's record already new. Throws Status::XmlError.
void writeStoredManifest(PackageInfo& package, StoredManifestKind kind, const std::vector<std::wstring>& elements,
                         const std::function<void()>& beforeReplacing = {});

/// A run that ended as it wrote a manifest left that beside its place, half written or not yet moved there. Only those
/// of the builds with these product keys go, and only while no run writes manifests of them.
void deletePartialManifests(std::span<const std::wstring> productKeys);

/// The text that an uninstall manifest of these elements would hold.
std::wstring uninstallManifestXml(const PackageInfo& package, const std::vector<std::wstring>& elements);

/// Gives a package's uninstall manifest the name of another build in step with the rows that name it: the file is
/// copied, and the name that the committed rows no longer use goes only afterwards. So whichever rows are on record, at
/// any moment at which a run may end, name a file that is there.
///
///     UninstallManifestMove move(installed.uninstallManifest.path, ownPath, log);
///     ... write the rows that name move.path() ...
///     db.commit();
///     move.complete();
class UninstallManifestMove {
public:
    /// When the file cannot be copied, it stays where it is, and path() says so.
    UninstallManifestMove(std::wstring from, const std::wstring& to, const LogChannel& log);
    UninstallManifestMove(const UninstallManifestMove&) = delete;
    UninstallManifestMove& operator=(const UninstallManifestMove&) = delete;

    /// Unless completed, deletes the copy: the rows on record still name the file under its old name.
    ~UninstallManifestMove();

    /// Where the rows are to name the manifest.
    const std::wstring& path() const noexcept { return path_; }

    /// Once the rows that name path() are committed, deletes the file under its old name.
    void complete() noexcept;

private:
    std::wstring from_;
    std::wstring path_;
    bool copied_ = false;
};
