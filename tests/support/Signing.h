#pragma once

#include <string>
#include <string_view>

// The publisher's side of signatures and digests, made without the code under test.
namespace test {

/// The private halves of the two keys in the tests' Settings.
enum class SigningKey { Package, Configuration };

/// The Base64 signature of a package archive that has these bytes.
std::string signPackage(std::string_view archive);

/// The Base64 signature of a desktop configuration file that has these bytes.
std::string signConfiguration(std::string_view file);

/// A Base64 signature that carries the message itself.
std::string signMessage(SigningKey key, std::string_view message);

/// The bytes of a program that "Zerva Test, Inc." has signed, which is a publisher that the tests' Settings expect.
std::string signedProgram();

/// From now on this Wine prefix trusts the root that the program's signature leads to.
/// A process reads the roots only once, so call it before the suite checks any certificate.
void trustSigningRoot();

enum class Digest { Md5, Sha1, Sha256 };

std::string rawDigest(Digest digest, std::string_view bytes);

/// In upper case.
std::string hexDigest(Digest digest, std::string_view bytes);

} // namespace test
