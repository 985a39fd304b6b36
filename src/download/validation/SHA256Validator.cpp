#include "download/validation/SHA256Validator.h"

#include "core/Handles.h"

#include <bcrypt.h>

namespace {

constexpr std::size_t kDigestSize = 32;

void closeProvider(BCRYPT_ALG_HANDLE provider)
{
    BCryptCloseAlgorithmProvider(provider, 0);
}

} // namespace

std::optional<ValidatorBase::DigestBytes> SHA256Validator::getSignatureOfData(std::string_view bytes) const
{
    const auto fail = [this](LogFormat<> reason) {
        log(L"getSignatureOfData", L"Type2Validator").error(reason);
        return std::nullopt;
    };

    UniqueResource<BCRYPT_ALG_HANDLE, closeProvider> provider;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(provider.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return fail(L"Failed in  acquire handle in getSignatureOfData");
    UniqueResource<BCRYPT_HASH_HANDLE, BCryptDestroyHash> hash;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(provider.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
        return fail(L"Failed in creating hash in getSignatureOfData");

    // The call only reads its input, though it is not declared so.
    auto* const input = reinterpret_cast<UCHAR*>(const_cast<char*>(bytes.data()));
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), input, static_cast<ULONG>(bytes.size()), 0)))
        return fail(L"Failed in creating hash data in getSignatureOfData");

    DigestBytes digest(kDigestSize);
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.data(), kDigestSize, 0)))
        return fail(L"Failed in retrieving hash value in getSignatureOfData");
    return digest;
}
